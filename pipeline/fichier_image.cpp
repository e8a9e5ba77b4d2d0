// Reading the header fields, loading the input file into the content buffer
// and saving the buffer to the output file.
#include "appels.h"
#include "messages.h"
#include "pipeline.h"
#include "systeme.h"
#include "tableau.h"
#include "temporaire.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Writes one line on standard error, after the program's name, so that a
// script that runs both programs, or a log that holds both, tells them
// apart. The line goes out in one piece: standard error is unbuffered.
static void dire_selon(const char* format, std::va_list arguments)
{
    char ligne[1024];
    const int nom = std::snprintf(ligne, sizeof ligne, "%s : ", nomprogramme);
    // Room is kept for the line end. The analyser misses the va_start of
    // the callers, dire and echouer.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    std::vsnprintf(ligne + nom, sizeof ligne - static_cast<std::size_t>(nom) - 1, format, arguments);
    const std::size_t longueur = std::strlen(ligne);
    ligne[longueur] = '\n';
    ligne[longueur + 1] = '\0';
    std::fputs(ligne, stderr);
}

#if defined(__GNUC__)
#define COMME_PRINTF __attribute__((format(printf, 1, 2)))
#else
#define COMME_PRINTF
#endif

// A warning: said, and the run goes on.
// NOLINTNEXTLINE(cert-dcl50-cpp): printf's own arguments, checked as printf's
COMME_PRINTF static void dire(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    dire_selon(format, arguments);
    va_end(arguments);
}

// A failure: said, and the run fails; the one place that sets the exit status.
// NOLINTNEXTLINE(cert-dcl50-cpp): printf's own arguments, checked as printf's
COMME_PRINTF static void echouer(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    dire_selon(format, arguments);
    va_end(arguments);
    codesortie = 1;
}

// Says on standard error which file `action` failed on and why, and fails the run.
static void signaler(const char* action, const char* nom, int erreur, const char* precision = "")
{
    echouer("%s %s : %s%s", action, nom, texte_de_la_cause(erreur), precision);
}

static void afficher_champ(const char* libelle, std::int32_t valeur)
{
    std::printf("%s%" PRId32 "\n", libelle, valeur);
    std::fflush(stdout);
}

// Two's complement reading of a 32-bit pattern, spelled out so that no
// conversion of an out-of-range value is involved.
static std::int32_t signe_32_bits(std::uint32_t valeur)
{
    if (valeur <= INT32_MAX)
        return static_cast<std::int32_t>(valeur);
    return -static_cast<std::int32_t>(~valeur) - 1;
}

std::int32_t lire_entete(int debut, int longueur)
{
    // Unsigned: every partial sum of at most four bytes lies below 2^32 and is
    // exact in a double, so each conversion back is in range.
    std::uint32_t resultat = 0;
    for (int i = debut; i < debut + longueur; ++i) {
        const double poids = std::pow(256.0, static_cast<double>(i - debut));
        resultat = static_cast<std::uint32_t>(poids * fileheader[i] + resultat);
    }
    return signe_32_bits(resultat);
}

// A missing input may only be misnamed: the folder is searched for the name
// in another case once the open has failed, never on the normal road. A link
// someone else planted is named as such.
static void signaler_ouverture(int erreur, bool plante)
{
    char autre[256];
    char precision[400] = "";
    if (plante)
        std::snprintf(precision, sizeof precision, PRECISION_LIEN_PLANTE);
    else if (erreur == ENOENT && meme_nom_autre_casse(infilename, autre, sizeof autre))
        std::snprintf(precision, sizeof precision, PRECISION_AUTRE_CASSE, autre, infilename);
    signaler(ECHEC_OUVERTURE, infilename, erreur, precision);
}

static bool commence_par_bm()
{
    return fileheader[0] == 'B' && fileheader[1] == 'M';
}

// The first bytes of the picture formats that cameras, scanners, screen
// grabs, image editors and games write, as each format's own documentation
// fixes them: a file that starts so is never a BMP, whatever its length. -1
// stands for a byte that may be anything. The TIFF byte orders also start
// most cameras' raw files (CR2, NEF, ARW, DNG, PEF...); ISO's "ftyp" box
// starts HEIF, AVIF and Canon's CR3. At most the 14 bytes of the header.
struct Signature {
    int longueur;
    short octets[14];
};
constexpr Signature signatures[] = {
    {8, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},                         // PNG
    {8, {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},                         // MNG
    {8, {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},                         // JNG
    {3, {0xFF, 0xD8, 0xFF}},                                                    // JPEG
    {6, {'G', 'I', 'F', '8', '7', 'a'}},                                        // GIF
    {6, {'G', 'I', 'F', '8', '9', 'a'}},                                        // GIF
    {4, {'I', 'I', 0x2A, 0x00}},                                                // TIFF, little-endian
    {4, {'M', 'M', 0x00, 0x2A}},                                                // TIFF, big-endian
    {4, {'I', 'I', 0x2B, 0x00}},                                                // BigTIFF, little-endian
    {4, {'M', 'M', 0x00, 0x2B}},                                                // BigTIFF, big-endian
    {4, {'I', 'I', 'R', 'O'}},                                                  // Olympus ORF
    {4, {'I', 'I', 'R', 'S'}},                                                  // Olympus ORF
    {4, {'M', 'M', 'O', 'R'}},                                                  // Olympus ORF
    {4, {'I', 'I', 'U', 0x00}},                                                 // Panasonic RW2
    {8, {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M'}},                              // Fujifilm RAF
    {14, {'I', 'I', -1, -1, -1, -1, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'}},   // Canon CRW
    {4, {0x00, 'M', 'R', 'M'}},                                                 // Minolta MRW
    {4, {'F', 'O', 'V', 'b'}},                                                  // Sigma X3F
    {3, {'I', 'I', 0xBC}},                                                      // JPEG XR
    {12, {'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'E', 'B', 'P'}},             // WebP
    {8, {-1, -1, -1, -1, 'f', 't', 'y', 'p'}},                                  // HEIF, AVIF, CR3
    {2, {0xFF, 0x0A}},                                                          // JPEG XL
    {12, {0x00, 0x00, 0x00, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}}, // JPEG XL
    {12, {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}}, // JPEG 2000
    {4, {0xFF, 0x4F, 0xFF, 0x51}},                                              // JPEG 2000
    {4, {0x00, 0x00, 0x01, 0x00}},                                              // ICO
    {4, {0x00, 0x00, 0x02, 0x00}},                                              // CUR
    {4, {'i', 'c', 'n', 's'}},                                                  // ICNS
    {2, {'B', 'A'}},                                                            // OS/2 bitmap array
    {2, {'C', 'I'}},                                                            // OS/2 colour icon
    {2, {'C', 'P'}},                                                            // OS/2 colour pointer
    {2, {'I', 'C'}},                                                            // OS/2 icon
    {2, {'P', 'T'}},                                                            // OS/2 pointer
    {4, {'8', 'B', 'P', 'S'}},                                                  // PSD, PSB
    {8, {'g', 'i', 'm', 'p', ' ', 'x', 'c', 'f'}},                              // XCF
    {8, {'P', 'a', 'i', 'n', 't', ' ', 'S', 'h'}},                              // PSP
    {4, {'q', 'o', 'i', 'f'}},                                                  // QOI
    {4, {0x76, 0x2F, 0x31, 0x01}},                                              // OpenEXR
    {10, {'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'}},                   // Radiance HDR
    {6, {'#', '?', 'R', 'G', 'B', 'E'}},                                        // Radiance HDR
    {4, {0x59, 0xA6, 0x6A, 0x95}},                                              // Sun raster
    {2, {0x01, 0xDA}},                                                          // SGI
    {3, {0x0A, -1, 0x01}},                                                      // PCX
    {12, {'F', 'O', 'R', 'M', -1, -1, -1, -1, 'I', 'L', 'B', 'M'}},             // IFF ILBM
    {12, {'F', 'O', 'R', 'M', -1, -1, -1, -1, 'P', 'B', 'M', ' '}},             // IFF PBM
    {8, {'A', 'T', '&', 'T', 'F', 'O', 'R', 'M'}},                              // DjVu
    {4, {0xD7, 0xCD, 0xC6, 0x9A}},                                              // WMF, placeable
    {6, {0x01, 0x00, 0x09, 0x00, 0x00, 0x03}},                                  // WMF
    {4, {0xC5, 0xD0, 0xD3, 0xC6}},                                              // EPS, binary
    {4, {'S', 'D', 'P', 'X'}},                                                  // DPX
    {4, {'X', 'P', 'D', 'S'}},                                                  // DPX
    {4, {0x80, 0x2A, 0x5F, 0xD7}},                                              // Cineon
    {9, {'S', 'I', 'M', 'P', 'L', 'E', ' ', ' ', '='}},                         // FITS
    {4, {'F', 'L', 'I', 'F'}},                                                  // FLIF
    {4, {'B', 'P', 'G', 0xFB}},                                                 // BPG
    {8, {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'}},                              // Farbfeld
    {8, {0x97, 'J', 'B', '2', 0x0D, 0x0A, 0x1A, 0x0A}},                         // JBIG2
    {9, {'/', '*', ' ', 'X', 'P', 'M', ' ', '*', '/'}},                         // XPM
    {4, {'D', 'D', 'S', ' '}},                                                  // DDS
    {12, {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, 0x0D, 0x0A, 0x1A, 0x0A}},   // KTX
    {12, {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, 0x0D, 0x0A, 0x1A, 0x0A}},   // KTX2
    {4, {'P', 'V', 'R', 0x03}},                                                 // PVR
    {2, {'P', '1'}},                                                            // PBM, text
    {2, {'P', '2'}},                                                            // PGM, text
    {2, {'P', '3'}},                                                            // PPM, text
    {2, {'P', '4'}},                                                            // PBM
    {2, {'P', '5'}},                                                            // PGM
    {2, {'P', '6'}},                                                            // PPM
    {2, {'P', '7'}},                                                            // PAM
};

// Whether the `entete` header bytes read start with one of the signatures:
// another picture renamed, whatever its length and size field.
static bool signature_d_un_autre_format(std::size_t entete)
{
    for (const Signature& s : signatures) {
        if (entete < static_cast<std::size_t>(s.longueur))
            continue;
        bool pareil = true;
        for (int i = 0; i < s.longueur && pareil; ++i)
            pareil = s.octets[i] < 0 || fileheader[i] == s.octets[i];
        if (pareil)
            return true;
    }
    return false;
}

// Says, without failing the run, what a complete load found odd about the
// file: `lus` of the `taille` bytes the size field asks for were in it.
static void signaler_entete_douteux(std::size_t lus, std::size_t taille)
{
    if (!commence_par_bm())
        dire(ATTENTION_PAS_BM, infilename);
    if (lus < taille) {
        dire(ATTENTION_PLUS_COURT, infilename, static_cast<unsigned long long>(taille),
             static_cast<unsigned long long>(taille - lus));
        return;
    }
    const long long sur_disque = taille_de_l_entree();
    if (sur_disque > static_cast<long long>(taille))
        dire(ATTENTION_PLUS_LONG, infilename, static_cast<unsigned long long>(taille),
             static_cast<unsigned long long>(sur_disque - taille));
}

// A file that does not start with "BM" and holds fewer bytes than its size
// field asks for is some other picture renamed, or no picture at all: a
// PNG's, a JPEG's or a GIF's bytes 2 to 5 read as hundreds of megabytes, and
// a line of text's as much. `lus` of the `taille` bytes are in the file;
// `entete` header bytes were read (none: the file is empty, and its empty
// output is what it asks for).
static bool autre_image(std::size_t entete, long long lus, std::size_t taille)
{
    return entete > 0 && !commence_par_bm() && lus >= 0 && static_cast<unsigned long long>(lus) < taille;
}

// Refuses it rather than save a picture of zeros: it must be converted.
static void signaler_autre_image()
{
    echouer(ECHEC_AUTRE_IMAGE, infilename);
}

// A size field above 2^31 - 1 reads as negative: there is nothing to load, and
// the run fails rather than save an empty picture.
static void signaler_taille()
{
    echouer(ECHEC_TAILLE, infilename, taillefichier);
}

// Where a buffer that grows with what is read starts.
constexpr std::size_t premiere_capacite = std::size_t{64} << 10;

// Moves the `lus` bytes of `filecontent` into a buffer of `capacite` bytes.
// Returns false, the old buffer kept, when there is not enough memory.
static bool agrandir(std::size_t lus, std::size_t capacite)
{
    unsigned char* plus_grand = allouer_tableau(capacite);
    if (plus_grand == nullptr)
        return false;
    std::memcpy(plus_grand, filecontent, lus);
    liberer_tableau(filecontent);
    filecontent = plus_grand;
    return true;
}

// Fills a buffer of the header's size: the `entete` header bytes already
// read, then the rest of the file, zero past what the file holds; and says
// what looks odd about it. The input is never read twice, so a FIFO or a
// terminal is read like a file. A file whose length is known is read in one
// read into a buffer of its size field's size; one whose length is told only
// by reading it (a FIFO), and that does not start with "BM", may be some
// other picture whose size field asks for far more than it holds: its
// buffer grows with what it holds, so that its refusal comes before any
// memory past its bytes is touched.
static void charger_contenu(std::size_t entete)
{
    const auto taille = static_cast<std::size_t>(taillefichier);
    const bool a_l_essai = taille_de_l_entree() < 0 && !commence_par_bm() && entete > 0;
    std::size_t capacite = a_l_essai && taille > premiere_capacite ? premiere_capacite : taille;
    filecontent = allouer_tableau(capacite);
    if (filecontent == nullptr) {
        signaler(ECHEC_CHARGEMENT, infilename, ENOMEM);
        return;
    }
    std::size_t lus = entete < taille ? entete : taille;
    std::memcpy(filecontent, fileheader, lus);
    // A header cut short has met the end of the file already.
    while (lus < taille && !std::feof(orgBMPfile)) {
        if (lus == capacite) {
            capacite = capacite < taille / 2 ? capacite * 2 : taille;
            if (!agrandir(lus, capacite)) {
                signaler(ECHEC_CHARGEMENT, infilename, ENOMEM);
                return;
            }
        }
        errno = 0;
        const std::size_t lus_ici = appels.fread(filecontent + lus, 1, capacite - lus, orgBMPfile);
        lus += lus_ici;
        if (appels.ferror(orgBMPfile)) {
            signaler(ECHEC_LECTURE, infilename, cause());
            return;
        }
        if (lus_ici == 0)
            break;
    }
    // Where the file's size could not be told beforehand (a FIFO), only now.
    if (autre_image(entete, static_cast<long long>(lus), taille)) {
        signaler_autre_image();
        return;
    }
    // Past the refusal the buffer holds the whole size field: a FIFO that
    // reached it grew to it, and one that did not was refused.
    std::memset(filecontent + lus, 0, taille - lus);
    signaler_entete_douteux(lus, taille);
}

// Reads the file header. Returns 0, or the cause of the failure; `lus` gets
// the number of bytes it holds.
static int lire_fileheader(std::size_t& lus)
{
    errno = 0;
    lus = appels.fread(fileheader, 1, sizeof fileheader, orgBMPfile);
    return appels.ferror(orgBMPfile) ? cause() : 0;
}

// Says that the input cannot be opened, as "erreur" on standard output and
// the cause on standard error.
static void echouer_a_l_ouverture(int erreur, bool plante = false)
{
    std::fputs("erreur", stdout);
    std::fflush(stdout);
    // Standard output stays as it is, line end and all; but on a terminal
    // that shows both, the line on standard error gets a line of its own.
    if (sortie_et_erreurs_sur_le_meme_terminal())
        std::fputc('\n', stderr);
    signaler_ouverture(erreur, plante);
}

void mettre_donnees_dans_tableau()
{
    regler_signaux();
    bool plante = false;
    errno = 0;
    orgBMPfile = ouvrir_l_entree(infilename, plante);
    if (orgBMPfile == nullptr) {
        echouer_a_l_ouverture(cause(), plante);
        return;
    }
    // A directory opens for reading on POSIX, but it is no file to read.
    if (const int erreur = examiner_l_entree(orgBMPfile)) {
        appels.fclose(orgBMPfile);
        orgBMPfile = nullptr;
        echouer_a_l_ouverture(erreur);
        return;
    }
    std::printf("fichier ouvert :%s\n", infilename);
    std::fflush(stdout);

    std::size_t entete = 0;
    const int erreur = lire_fileheader(entete);
    taillefichier = lire_entete(2, 4);
    offset = lire_entete(10, 4);
    afficher_champ("Taille du fichier = ", taillefichier);
    afficher_champ("Debut de l'image = ", offset);

    // Another format's signature whatever its size field says (a TIFF's may
    // read as less than it holds, or as negative); the rest before a buffer
    // of its size is allocated.
    const bool renommee =
        signature_d_un_autre_format(entete) ||
        (taillefichier >= 0 && autre_image(entete, taille_de_l_entree(), static_cast<std::size_t>(taillefichier)));
    if (erreur != 0)
        signaler(ECHEC_LECTURE, infilename, erreur);
    else if (renommee)
        signaler_autre_image();
    else if (taillefichier < 0)
        signaler_taille();
    else
        charger_contenu(entete);
    appels.fclose(orgBMPfile);
    orgBMPfile = nullptr;
    // A failed load keeps no buffer: one that grew with a FIFO may hold
    // fewer bytes than the size field says, and the filter goes by that.
    if (codesortie != 0) {
        liberer_tableau(filecontent);
        filecontent = nullptr;
    }
}

// Removes the temporary of a failed save, saying so if it stays.
static void abandonner()
{
    if (const int erreur = abandonner_le_temporaire())
        signaler(ECHEC_SUPPRESSION, le_temporaire.vue.nom, erreur);
}

// Something stands under the output's name: the result goes on disk, takes
// the name, and the folder goes on disk, with the interruptions held from
// the rename to the folder's sync so that none can end the run between them.
static void remplacer_durablement()
{
    if (const int erreur = synchroniser_le_temporaire()) {
        signaler(ECHEC_ECRITURE, outfilename, erreur);
        abandonner();
        return;
    }
    retenir_les_interruptions();
    if (const int erreur = remplacer_par_le_temporaire(outfilename)) {
        relacher_les_interruptions();
        signaler(ECHEC_REMPLACEMENT, outfilename, erreur);
        abandonner();
        return;
    }
    const int erreur = synchroniser_dossier();
    relacher_les_interruptions();
    // A folder one may write in but not read cannot be opened to sync it:
    // the new output is in place, as on a file system without such syncs.
    if (erreur == EACCES)
        dire(ATTENTION_DOSSIER_NON_SYNCHRONISE, outfilename, texte_de_la_cause(erreur));
    else if (erreur != 0)
        signaler(ECHEC_SYNCHRONISATION_DU_DOSSIER, outfilename, erreur);
}

// The result is written into a temporary file beside the output, readable by
// its owner alone, and given its final bits and the output's name only once
// complete: a failed or interrupted save leaves any earlier output as it
// was, and a link under the output's name is replaced, never written
// through. The rename itself says whether something stood under the name:
// a first run has nothing to lose and syncs nothing; otherwise the result is
// on disk before it takes the name and the name is on disk before the run
// ends, so that a power cut at any moment leaves the earlier output or the
// new one, whole.
void enregistrer_image_filtree()
{
    if (codesortie != 0) // a failed load has nothing worth saving
        return;
    const unsigned permissions = permissions_de_la_sortie(outfilename);
    if (const int erreur = creer_le_temporaire()) {
        signaler(ECHEC_CREATION, outfilename, erreur);
        return;
    }
    if (const int erreur =
            ecrire_et_fermer_le_temporaire(filecontent, taille_tableau(filecontent, taillefichier), permissions)) {
        signaler(ECHEC_ECRITURE, outfilename, erreur);
        abandonner();
        return;
    }
    const int erreur = placer_le_temporaire(outfilename);
    if (erreur == EEXIST) {
        remplacer_durablement();
        return;
    }
    if (erreur != 0) {
        signaler(ECHEC_REMPLACEMENT, outfilename, erreur);
        abandonner();
    }
}
