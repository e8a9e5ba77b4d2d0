#include "tableau.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

unsigned char* allouer_tableau(std::size_t taille)
{
#ifdef __EMSCRIPTEN__
    if (unsigned char* lu = prendre_le_bloc_lu(taille))
        return lu;
#endif
#ifdef __linux__
    // A large buffer starts on a 2 MiB boundary and is advised onto
    // transparent huge pages: the one read then faults it in 2 MiB at a time
    // rather than 4 KiB, which is most of what a fresh buffer costs over a
    // streaming copy.
    constexpr std::size_t grande_page = std::size_t{2} << 20;
    if (taille >= grande_page) {
        const std::size_t arrondie = (taille + grande_page - 1) / grande_page * grande_page;
        void* tableau = std::aligned_alloc(grande_page, arrondie);
        if (tableau != nullptr)
            madvise(tableau, arrondie, MADV_HUGEPAGE); // only advice: a refusal changes nothing but speed
        return static_cast<unsigned char*>(tableau);
    }
#endif
    return static_cast<unsigned char*>(std::malloc(taille > 0 ? taille : 1));
}

void liberer_tableau(unsigned char* tableau)
{
    std::free(tableau);
}

std::size_t taille_tableau(const unsigned char* tableau, std::int32_t taille)
{
    if (tableau == nullptr || taille <= 0)
        return 0;
    return static_cast<std::size_t>(taille);
}
