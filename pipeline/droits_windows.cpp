// The access list the output gets on Windows (droits_windows.h).
#include "droits_windows.h"

#include <cstring>

// An access list: a header of 8 bytes (its revision, a zero byte, its size
// and its count of entries as little-endian 16-bit fields, two zero bytes),
// then its entries, each led by a header of 4 (its type, its flags, its size).
constexpr std::size_t entete_de_liste = 8;
constexpr std::size_t entete_d_entree = 4;
constexpr unsigned char heritee = 0x10; // INHERITED_ACE

static std::size_t seize_bits(const unsigned char* octets)
{
    return octets[0] | static_cast<std::size_t>(octets[1]) << 8U;
}

static void ecrire_seize_bits(unsigned char* octets, std::size_t valeur)
{
    octets[0] = static_cast<unsigned char>(valeur & 0xFFU);
    octets[1] = static_cast<unsigned char>(valeur >> 8U);
}

std::size_t dacl_de_la_sortie(const unsigned char* dacl, std::size_t taille,
                              unsigned char (&sortie)[TAILLE_MAX_D_UNE_DACL])
{
    if (dacl == nullptr || taille < entete_de_liste)
        return 0;
    const std::size_t annoncee = seize_bits(dacl + 2);
    if (annoncee < entete_de_liste || annoncee > taille)
        return 0;
    const std::size_t nombre = seize_bits(dacl + 4);
    std::size_t fin = entete_de_liste;
    for (std::size_t i = 0; i < nombre; ++i) {
        if (annoncee - fin < entete_d_entree)
            return 0;
        const std::size_t longueur = seize_bits(dacl + fin + 2);
        if (longueur < entete_d_entree || longueur % 4 != 0 || longueur > annoncee - fin)
            return 0;
        std::memcpy(sortie + fin, dacl + fin, longueur);
        sortie[fin + 1] = static_cast<unsigned char>(sortie[fin + 1] & ~heritee);
        fin += longueur;
    }
    // The list as it is in use: a read one may be given room to spare.
    std::memcpy(sortie, dacl, entete_de_liste);
    ecrire_seize_bits(sortie + 2, fin);
    return fin;
}
