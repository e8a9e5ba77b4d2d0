// Draws the sample picture: a striped hot-air balloon over a green field on a
// sky gradient, as a 24-bit bottom-up BMP whose rows need no padding (the
// width is rounded up to a multiple of 4).
//
//   dessiner_ballon FILE [WIDTH HEIGHT]      default 320 x 240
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

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s FILE [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const long largeur_demandee = argc == 4 ? std::strtol(argv[2], nullptr, 10) : 320;
    const long hauteur = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 240;
    const long largeur = (largeur_demandee + 3) / 4 * 4;
    const std::uint64_t taille_pixels = static_cast<std::uint64_t>(largeur) * hauteur * 3;
    if (largeur <= 0 || hauteur <= 0 || taille_pixels + 54 > INT32_MAX) {
        std::fprintf(stderr, "%s: size out of range\n", argv[0]);
        return 2;
    }

    std::vector<unsigned char> entete(54, 0);
    entete[0] = 'B';
    entete[1] = 'M';
    ecrire_mot(entete, 2, static_cast<std::uint32_t>(taille_pixels + 54), 4);
    ecrire_mot(entete, 10, 54, 4);
    ecrire_mot(entete, 14, 40, 4);
    ecrire_mot(entete, 18, static_cast<std::uint32_t>(largeur), 4);
    ecrire_mot(entete, 22, static_cast<std::uint32_t>(hauteur), 4);
    ecrire_mot(entete, 26, 1, 2);
    ecrire_mot(entete, 28, 24, 2);
    ecrire_mot(entete, 34, static_cast<std::uint32_t>(taille_pixels), 4);
    ecrire_mot(entete, 38, 2835, 4); // 72 dpi
    ecrire_mot(entete, 42, 2835, 4);

    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(entete.data(), 1, entete.size(), f) == entete.size();
    std::vector<unsigned char> ligne(static_cast<std::size_t>(largeur) * 3);
    const double rapport = static_cast<double>(largeur) / static_cast<double>(hauteur);
    for (long ligne_bmp = 0; ok && ligne_bmp < hauteur; ++ligne_bmp) {
        const double y =
            1.0 - (static_cast<double>(ligne_bmp) + 0.5) / static_cast<double>(hauteur); // rows are stored bottom-up
        for (long colonne = 0; colonne < largeur; ++colonne) {
            const Couleur c =
                couleur_du_point((static_cast<double>(colonne) + 0.5) / static_cast<double>(largeur), y, rapport);
            ligne[colonne * 3 + 0] = octet(c.b);
            ligne[colonne * 3 + 1] = octet(c.g);
            ligne[colonne * 3 + 2] = octet(c.r);
        }
        ok = std::fwrite(ligne.data(), 1, ligne.size(), f) == ligne.size();
    }
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
