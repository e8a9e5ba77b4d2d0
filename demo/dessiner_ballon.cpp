// Draws the sample picture: a striped hot-air balloon over a green field on a
// sky gradient, as a bottom-up BMP of 24-bit (or 32-bit) pixels, each row
// padded to a multiple of 4 bytes as the format asks. At the default 320 x 240
// in 24 bits no row needs padding.
//
//   dessiner_ballon FILE [WIDTH HEIGHT [BITS]]      default 320 240 24
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

struct Couleur {
    double r, g, b;
};

static Couleur melanger(Couleur a, Couleur b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

static Couleur assombrir(Couleur c, double facteur)
{
    return {c.r * facteur, c.g * facteur, c.b * facteur};
}

// The colour at (x, y), both in [0, 1) with y = 0 at the top of the picture.
static Couleur couleur_du_point(double x, double y, double rapport)
{
    const Couleur ciel_haut{40, 90, 200}, ciel_bas{190, 220, 250}, herbe{60, 150, 50};
    const Couleur bandes[] = {{220, 30, 40}, {250, 200, 30}, {240, 120, 20}, {250, 250, 240}};
    const double cx = 0.5, cy = 0.36, r = 0.24;
    const double dx = (x - cx) * rapport, dy = y - cy;

    if (y > 0.88)
        return assombrir(herbe, 1.0 - (y - 0.88) * 2.0);
    // The envelope: a disc above its centre, narrowing to the neck below it.
    const double largeur =
        dy <= 0 ? std::sqrt(std::fmax(0.0, r * r - dy * dy)) : r * std::sqrt(std::fmax(0.0, 1.0 - dy / (1.15 * r)));
    if (dy < 1.15 * r && std::fabs(dx) < largeur) {
        const double u = dx / largeur; // -1 at the left edge, 1 at the right
        const int bande = static_cast<int>(std::floor((std::asin(u) / 3.14159265 + 0.5) * 8)) & 3;
        return assombrir(bandes[bande], 1.0 - 0.35 * u * u - 0.15 * (dx + dy) / r);
    }
    // The basket, hanging from two ropes.
    const double haut_panier = cy + 1.35 * r, bas_panier = haut_panier + 0.07;
    if (y >= haut_panier && y < bas_panier && std::fabs(dx) < 0.045)
        return {120, 70, 30};
    if (y >= cy + 1.15 * r && y < haut_panier && std::fabs(std::fabs(dx) - 0.04) < 0.004)
        return {80, 50, 20};
    return melanger(ciel_haut, ciel_bas, y / 0.88);
}

static void ecrire_mot(std::vector<unsigned char>& octets, std::size_t position, std::uint32_t valeur, int taille)
{
    for (int i = 0; i < taille; ++i)
        octets[position + i] = static_cast<unsigned char>(valeur >> (8 * i));
}

static unsigned char octet(double v)
{
    return static_cast<unsigned char>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// Reads a whole positive decimal number no larger than `maximum`, or 0.
static unsigned long long nombre(const char* texte, unsigned long long maximum)
{
    if (texte[0] < '0' || texte[0] > '9') // strtoull would take a sign or blanks
        return 0;
    char* fin = nullptr;
    errno = 0;
    const unsigned long long valeur = std::strtoull(texte, &fin, 10);
    return errno == 0 && *fin == '\0' && valeur <= maximum ? valeur : 0;
}

constexpr std::uint64_t taille_entete = 54;

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s FILE [WIDTH HEIGHT [24|32]]\n", argv[0]);
        return 2;
    }
    // Each is kept below 2^31 so that the products below cannot wrap.
    const std::uint64_t largeur = argc >= 4 ? nombre(argv[2], INT32_MAX) : 320;
    const std::uint64_t hauteur = argc >= 4 ? nombre(argv[3], INT32_MAX) : 240;
    const std::uint64_t bits = argc == 5 ? nombre(argv[4], 32) : 24;
    if (largeur == 0 || hauteur == 0 || (bits != 24 && bits != 32)) {
        std::fprintf(stderr, "%s: WIDTH and HEIGHT must be whole numbers from 1 to 2147483647, BITS 24 or 32\n",
                     argv[0]);
        return 2;
    }
    const std::uint64_t par_pixel = bits / 8;
    const std::uint64_t ligne_octets = (largeur * par_pixel + 3) / 4 * 4;
    const std::uint64_t taille_pixels = ligne_octets * hauteur;
    const std::uint64_t taille_fichier = taille_pixels + taille_entete;
    if (taille_fichier > UINT32_MAX) {
        std::fprintf(stderr,
                     "%s: a %llu x %llu picture takes %llu bytes, more than the 4294967295 that the format's "
                     "32-bit size field can hold\n",
                     argv[0], static_cast<unsigned long long>(largeur), static_cast<unsigned long long>(hauteur),
                     static_cast<unsigned long long>(taille_fichier));
        return 2;
    }

    std::vector<unsigned char> entete(taille_entete, 0);
    entete[0] = 'B';
    entete[1] = 'M';
    ecrire_mot(entete, 2, static_cast<std::uint32_t>(taille_fichier), 4);
    ecrire_mot(entete, 10, static_cast<std::uint32_t>(taille_entete), 4);
    ecrire_mot(entete, 14, 40, 4);
    ecrire_mot(entete, 18, static_cast<std::uint32_t>(largeur), 4);
    ecrire_mot(entete, 22, static_cast<std::uint32_t>(hauteur), 4);
    ecrire_mot(entete, 26, 1, 2);
    ecrire_mot(entete, 28, static_cast<std::uint32_t>(bits), 2);
    ecrire_mot(entete, 34, static_cast<std::uint32_t>(taille_pixels), 4);
    ecrire_mot(entete, 38, 2835, 4); // 72 dpi
    ecrire_mot(entete, 42, 2835, 4);

    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(entete.data(), 1, entete.size(), f) == entete.size();
    std::vector<unsigned char> ligne(static_cast<std::size_t>(ligne_octets), 0); // the padding stays zero
    const double rapport = static_cast<double>(largeur) / static_cast<double>(hauteur);
    for (std::uint64_t ligne_bmp = 0; ok && ligne_bmp < hauteur; ++ligne_bmp) {
        const double y =
            1.0 - (static_cast<double>(ligne_bmp) + 0.5) / static_cast<double>(hauteur); // rows are stored bottom-up
        for (std::uint64_t colonne = 0; colonne < largeur; ++colonne) {
            const Couleur c =
                couleur_du_point((static_cast<double>(colonne) + 0.5) / static_cast<double>(largeur), y, rapport);
            unsigned char* pixel = &ligne[static_cast<std::size_t>(colonne * par_pixel)];
            pixel[0] = octet(c.b);
            pixel[1] = octet(c.g);
            pixel[2] = octet(c.r); // a 32-bit pixel's fourth byte is unused and stays zero
        }
        ok = std::fwrite(ligne.data(), 1, ligne.size(), f) == ligne.size();
    }
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
