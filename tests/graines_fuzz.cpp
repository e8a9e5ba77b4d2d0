// Writes the fuzzer's seed corpus into the directory given: the test pictures,
// with and without row padding, cut-short headers and odd header fields.
#include "fichiers.h"
#include "fixtures.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    // Missing parent directories are made too and an existing directory is accepted; a failure
    // throws, and nothing here catches it.
    std::filesystem::create_directories(argv[1]);
    // Eight pixels take 24 bytes a row, no padding: 54 + 4 * 24 = 150 bytes. Five take 15, padded
    // to 16: 102 bytes.
    const Octets normale = image_bmp(8, 4), bourrage = image_bmp(5, 3);
    // Seven bytes keep the size field (2 to 5) without the offset; thirteen lack only the offset's
    // last byte. Claimed sizes stay under the fuzz target's taille_max, beyond which it skips an
    // input.
    const struct {
        const char* nom;
        Octets octets;
    } graines[] = {
        {"normale", normale},
        {"bourrage", bourrage},
        {"un_pixel", image_bmp(1, 1)},
        {"entete_coupe_7", Octets(normale.begin(), normale.begin() + 7)},
        {"entete_coupe_13", Octets(normale.begin(), normale.begin() + 13)},
        {"debut_impair", avec_champs(normale, static_cast<std::uint32_t>(normale.size()), 55)},
        {"debut_0", avec_champs(bourrage, static_cast<std::uint32_t>(bourrage.size()), 0)},
        {"debut_apres_la_fin", avec_champs(normale, static_cast<std::uint32_t>(normale.size()), 4000)},
        {"taille_au_dela", avec_champs(normale, 4096, 54)},
        {"champs_negatifs", avec_champs(normale, 0xFFFFFFFF, 0x80000000)},
    };
    // The first failed write ends the run with 1, leaving the earlier seeds in place.
    for (const auto& g : graines)
        if (!ecrire_octets(std::string(argv[1]) + "/" + g.nom, g.octets)) {
            std::perror(g.nom);
            return 1;
        }
    return 0;
}
