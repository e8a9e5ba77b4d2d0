// The filters: each sets two of the three bytes of every group of the pixel
// area to 255, in place. Which two is each program's own, in the table of
// programs the build makes filtres_des_programmes.h from.
#include "pipeline.h"
#include "tableau.h"

#include <cstddef>

// 16 groups: a whole number of groups that is also a whole number of 16-byte
// vector registers, so the compiler can OR the mask over the pixel area at
// memory speed without intrinsics.
constexpr std::size_t taille_bloc = 48;

struct Masque {
    unsigned char octets[taille_bloc];
};

// 255 on the bytes `premier` and `second` of each group, 0 elsewhere.
constexpr Masque masque_de(std::size_t premier, std::size_t second)
{
    Masque m{};
    for (std::size_t k = 0; k < taille_bloc; ++k)
        m.octets[k] = k % 3 == premier || k % 3 == second ? 255 : 0;
    return m;
}

// Sets the bytes `premier` and `second` of every group of three that starts
// at `offset`, up to the end of the buffer. The last group may be cut short
// by the end; its named bytes past the end are not written.
template <std::size_t premier, std::size_t second> static void filtrer()
{
    static_assert(premier < 3 && second < 3 && premier != second, "two bytes of a group of three");
    static constexpr Masque masque = masque_de(premier, second);
    if (offset < 0) // only a header field above 2^31 - 1 reads as negative
        return;
    // Locals, because a byte store could otherwise change the global pointer
    // or the mask as far as the compiler knows, and that stops vectorisation.
    unsigned char* const octets = filecontent;
    const Masque m = masque;
    const std::size_t fin = taille_tableau(octets, taillefichier);
    auto i = static_cast<std::size_t>(offset);
    for (; fin >= taille_bloc && i <= fin - taille_bloc; i += taille_bloc)
        for (std::size_t k = 0; k < taille_bloc; ++k)
            octets[i + k] |= m.octets[k];
    // Fewer than 16 groups are left, the last perhaps cut short.
    for (; i < fin; i += 3) {
        if (i + premier < fin)
            octets[i + premier] = 255;
        if (i + second < fin)
            octets[i + second] = 255;
    }
}

// One filter per program, named as its main calls it.
#define FILTRE(nom, premier, second)                                                                                   \
    void nom()                                                                                                         \
    {                                                                                                                  \
        filtrer<premier, second>();                                                                                    \
    }
#include "filtres_des_programmes.h"
#undef FILTRE
