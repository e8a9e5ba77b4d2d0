// Pictures for the tests, and an independent model of what a run must write.
#ifndef FIXTURES_H
#define FIXTURES_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

using Octets = std::vector<unsigned char>;

inline void poser_champ(Octets& octets, std::size_t position, std::uint32_t valeur)
{
    for (int i = 0; i < 4; ++i)
        octets.at(position + i) = static_cast<unsigned char>(valeur >> (8 * i));
}

// A copy of `octets` whose size and pixel-offset fields hold these values.
inline Octets avec_champs(Octets octets, std::uint32_t taille, std::uint32_t debut)
{
    poser_champ(octets, 2, taille);
    poser_champ(octets, 10, debut);
    return octets;
}

inline std::int32_t champ(const Octets& octets, std::size_t position)
{
    std::uint32_t valeur = 0;
    for (int i = 0; i < 4; ++i)
        if (position + i < octets.size())
            valeur |= static_cast<std::uint32_t>(octets[position + i]) << (8 * i);
    std::int32_t signe;
    std::memcpy(&signe, &valeur, sizeof signe);
    return signe;
}

// A 24-bit BMP whose rows are padded to 4 bytes, with pixel bytes that are
// never 0xFF, and that start with CR, LF and Ctrl-Z in every position of a
// group: a program that opened either file as text would change them, or stop
// at the Ctrl-Z.
inline Octets image_bmp(int largeur, int hauteur)
{
    const std::size_t ligne = (static_cast<std::size_t>(largeur) * 3 + 3) / 4 * 4;
    const std::size_t taille = 54 + ligne * static_cast<std::size_t>(hauteur);
    Octets octets(taille, 0);
    octets[0] = 'B';
    octets[1] = 'M';
    poser_champ(octets, 2, static_cast<std::uint32_t>(taille));
    poser_champ(octets, 10, 54);
    poser_champ(octets, 14, 40);
    poser_champ(octets, 18, static_cast<std::uint32_t>(largeur));
    poser_champ(octets, 22, static_cast<std::uint32_t>(hauteur));
    octets[26] = 1;
    octets[28] = 24;
    for (std::size_t i = 54; i < taille; ++i)
        octets[i] = static_cast<unsigned char>((i * 7 + 3) % 255);
    const unsigned char texte[] = {0x0D, 0x0A, 0x1A, 0x0A, 0x0D, 0x1A, 0x1A, 0x0D, 0x0A};
    for (std::size_t k = 0; k < sizeof texte && 54 + k < taille; ++k)
        octets[54 + k] = texte[k];
    return octets;
}

// The first bytes of other picture formats, as each format's documentation
// fixes them, any of which makes a file another picture renamed, whatever
// its length: -1 stands for any byte. Each with its format in a word.
struct AutreFormat {
    // cppcheck-suppress unusedStructMember ; read by the end-to-end table, which names a row after it
    const char* format;
    std::vector<int> debut;
};
inline const std::vector<AutreFormat> autres_formats = {
    {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
    {"MNG", {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
    {"JNG", {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
    {"JPEG", {0xFF, 0xD8, 0xFF}},
    {"GIF", {'G', 'I', 'F', '8', '7', 'a'}},
    {"GIF", {'G', 'I', 'F', '8', '9', 'a'}},
    {"TIFF, little-endian", {'I', 'I', 0x2A, 0x00}},
    {"TIFF, big-endian", {'M', 'M', 0x00, 0x2A}},
    {"BigTIFF, little-endian", {'I', 'I', 0x2B, 0x00}},
    {"BigTIFF, big-endian", {'M', 'M', 0x00, 0x2B}},
    {"Olympus ORF", {'I', 'I', 'R', 'O'}},
    {"Olympus ORF", {'I', 'I', 'R', 'S'}},
    {"Olympus ORF", {'M', 'M', 'O', 'R'}},
    {"Panasonic RW2", {'I', 'I', 'U', 0x00}},
    {"Fujifilm RAF", {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M'}},
    {"Canon CRW", {'I', 'I', -1, -1, -1, -1, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'}},
    {"Minolta MRW", {0x00, 'M', 'R', 'M'}},
    {"Sigma X3F", {'F', 'O', 'V', 'b'}},
    {"JPEG XR", {'I', 'I', 0xBC}},
    {"WebP", {'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'E', 'B', 'P'}},
    {"HEIF, AVIF, CR3", {-1, -1, -1, -1, 'f', 't', 'y', 'p'}},
    {"JPEG XL", {0xFF, 0x0A}},
    {"JPEG XL", {0x00, 0x00, 0x00, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}},
    {"JPEG 2000", {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}},
    {"JPEG 2000", {0xFF, 0x4F, 0xFF, 0x51}},
    {"ICO", {0x00, 0x00, 0x01, 0x00}},
    {"CUR", {0x00, 0x00, 0x02, 0x00}},
    {"ICNS", {'i', 'c', 'n', 's'}},
    {"OS/2 bitmap array", {'B', 'A'}},
    {"OS/2 colour icon", {'C', 'I'}},
    {"OS/2 colour pointer", {'C', 'P'}},
    {"OS/2 icon", {'I', 'C'}},
    {"OS/2 pointer", {'P', 'T'}},
    {"PSD, PSB", {'8', 'B', 'P', 'S'}},
    {"XCF", {'g', 'i', 'm', 'p', ' ', 'x', 'c', 'f'}},
    {"PSP", {'P', 'a', 'i', 'n', 't', ' ', 'S', 'h'}},
    {"QOI", {'q', 'o', 'i', 'f'}},
    {"OpenEXR", {0x76, 0x2F, 0x31, 0x01}},
    {"Radiance HDR", {'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'}},
    {"Radiance HDR", {'#', '?', 'R', 'G', 'B', 'E'}},
    {"Sun raster", {0x59, 0xA6, 0x6A, 0x95}},
    {"SGI", {0x01, 0xDA}},
    {"PCX", {0x0A, -1, 0x01}},
    {"IFF ILBM", {'F', 'O', 'R', 'M', -1, -1, -1, -1, 'I', 'L', 'B', 'M'}},
    {"IFF PBM", {'F', 'O', 'R', 'M', -1, -1, -1, -1, 'P', 'B', 'M', ' '}},
    {"DjVu", {'A', 'T', '&', 'T', 'F', 'O', 'R', 'M'}},
    {"WMF, placeable", {0xD7, 0xCD, 0xC6, 0x9A}},
    {"WMF", {0x01, 0x00, 0x09, 0x00, 0x00, 0x03}},
    {"EPS, binary", {0xC5, 0xD0, 0xD3, 0xC6}},
    {"DPX", {'S', 'D', 'P', 'X'}},
    {"DPX", {'X', 'P', 'D', 'S'}},
    {"Cineon", {0x80, 0x2A, 0x5F, 0xD7}},
    {"FITS", {'S', 'I', 'M', 'P', 'L', 'E', ' ', ' ', '='}},
    {"FLIF", {'F', 'L', 'I', 'F'}},
    {"BPG", {'B', 'P', 'G', 0xFB}},
    {"Farbfeld", {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'}},
    {"JBIG2", {0x97, 'J', 'B', '2', 0x0D, 0x0A, 0x1A, 0x0A}},
    {"XPM", {'/', '*', ' ', 'X', 'P', 'M', ' ', '*', '/'}},
    {"DDS", {'D', 'D', 'S', ' '}},
    {"KTX", {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, 0x0D, 0x0A, 0x1A, 0x0A}},
    {"KTX2", {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, 0x0D, 0x0A, 0x1A, 0x0A}},
    {"PVR", {'P', 'V', 'R', 0x03}},
    {"PBM, text", {'P', '1'}},
    {"PGM, text", {'P', '2'}},
    {"PPM, text", {'P', '3'}},
    {"PBM", {'P', '4'}},
    {"PGM", {'P', '5'}},
    {"PPM", {'P', '6'}},
    {"PAM", {'P', '7'}},
};

inline bool d_un_autre_format(const Octets& octets)
{
    return std::any_of(autres_formats.begin(), autres_formats.end(), [&octets](const AutreFormat& autre) {
        const std::vector<int>& debut = autre.debut;
        if (octets.size() < debut.size())
            return false;
        for (std::size_t i = 0; i < debut.size(); ++i)
            if (debut[i] >= 0 && octets[i] != debut[i])
                return false;
        return true;
    });
}

// What the output must hold for `entree`: its first `size field` bytes, zero
// past its end, with bytes `premier` and `second` of every group of three
// from the offset field set to 255 where they lie inside.
inline Octets sortie_attendue(const Octets& entree, int premier, int second)
{
    const std::int64_t taille = std::max<std::int64_t>(champ(entree, 2), 0);
    const std::int64_t debut = champ(entree, 10);
    Octets sortie(static_cast<std::size_t>(taille), 0);
    std::copy_n(entree.begin(), std::min<std::int64_t>(taille, static_cast<std::int64_t>(entree.size())),
                sortie.begin());
    for (std::int64_t i = debut; debut >= 0 && i < taille; i += 3)
        for (const std::int64_t k : {i + premier, i + second})
            if (k < taille)
                sortie[static_cast<std::size_t>(k)] = 255;
    return sortie;
}

#endif
