// The two filters: each sets two of the three bytes of every group of the
// pixel area to 255, in place.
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

// 255 on the bytes `premier` and `premier + 1` of each group, 0 elsewhere.
constexpr Masque masque_de(std::size_t premier)
{
    Masque m{};
    for (std::size_t k = 0; k < taille_bloc; ++k)
        m.octets[k] = k % 3 == premier || k % 3 == premier + 1 ? 255 : 0;
    return m;
}

// Sets the bytes `premier` and `premier + 1` of every group of three that
// starts at `offset`, up to the end of the buffer. The last group may be cut
// short by the end; its named bytes past the end are not written.
static void filtrer(std::size_t premier)
{
    static constexpr Masque masques[] = {masque_de(0), masque_de(1)};
    if (offset < 0) // only a header field above 2^31 - 1 reads as negative
        return;
    // Locals, because a byte store could otherwise change the global pointer
    // or the mask as far as the compiler knows, and that stops vectorisation.
    unsigned char* const octets = filecontent;
    const Masque m = masques[premier];
    const std::size_t fin = taille_tableau();
    auto i = static_cast<std::size_t>(offset);
    for (; fin >= taille_bloc && i <= fin - taille_bloc; i += taille_bloc)
        for (std::size_t k = 0; k < taille_bloc; ++k)
            octets[i + k] |= m.octets[k];
    // Fewer than 16 groups are left, the last perhaps cut short.
    for (i += premier; i < fin; i += 3) {
        octets[i] = 255;
        if (i + 1 < fin)
            octets[i + 1] = 255;
    }
}

void filtrer_bleu()
{
    filtrer(0);
}

void filtrer_jaune()
{
    filtrer(1);
}
