// The real programs, run as a user runs them: each case in a fresh working
// directory, with standard input closed to the terminal, checking the console
// output byte for byte, the exit status, the output file and that nothing else
// in the directory changed.
#include "fichiers.h"
#include "fixtures.h"
#include "lanceur.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Programme {
    const char* nom;
    const char* chemin;
    const char* pannes; // its build with the fault injector, or null where there is none
    const char* sortie; // the output file's name
    int premier;        // the first byte it sets in each group
};

#ifndef AZURPASS_PANNES_PATH
#define AZURPASS_PANNES_PATH nullptr
#define OCREPASS_PANNES_PATH nullptr
#endif

// Where the programs under test run. By default, the programs of this build,
// here. A cross build runs this same harness on the build machine against
// its own programs, started through a runner, and says so in the environment:
//   CIBLE        windows, or emulateur (another Linux machine under qemu-user)
//   RELAIS       the runner's words, separated by blanks ("wine", "qemu-s390x -L /usr/s390x-linux-gnu")
//   AZURPASS, OCREPASS, AZURPASS_PANNES, OCREPASS_PANNES   the programs (no PANNES: no fault injector)
// (Not `linux`: GNU modes of the compilers define it as a macro.)
enum class Cible { natif, windows, emulateur };

const char* variable(const char* nom, const char* defaut)
{
    const char* valeur = std::getenv(nom);
    return valeur != nullptr ? valeur : defaut;
}

Cible lire_cible()
{
    const std::string nom = variable("CIBLE", "natif");
    if (nom == "natif")
        return Cible::natif;
    if (nom == "windows")
        return Cible::windows;
    if (nom == "emulateur")
        return Cible::emulateur;
    throw std::runtime_error("CIBLE must be natif, windows or emulateur, not " + nom);
}

const Cible cible = lire_cible();

std::vector<std::string> lire_relais()
{
    std::vector<std::string> mots;
    std::istringstream texte(variable("RELAIS", ""));
    for (std::string mot; texte >> mot;)
        mots.push_back(mot);
    return mots;
}

const std::vector<std::string> relais = lire_relais();

// A program of the target: for another target, the environment must name
// it, lest this machine's own program be tested in its place.
const char* programme_de_la_cible(const char* nom, const char* defaut)
{
    if (cible == Cible::natif)
        return variable(nom, defaut);
    const char* chemin = std::getenv(nom);
    if (chemin == nullptr)
        throw std::runtime_error(std::string(nom) + " must name the program built for the target");
    return chemin;
}

// A program's fault-injecting build, when this target has one.
const char* pannes(const char* nom, const char* defaut)
{
    if (cible == Cible::natif)
        return variable(nom, defaut);
    return std::getenv(nom);
}

const Programme programmes[] = {
    {"azurpass", programme_de_la_cible("AZURPASS", AZURPASS_PATH), pannes("AZURPASS_PANNES", AZURPASS_PANNES_PATH),
     "ballon_bleu.BMP", premier_bleu},
    {"ocrepass", programme_de_la_cible("OCREPASS", OCREPASS_PATH), pannes("OCREPASS_PANNES", OCREPASS_PANNES_PATH),
     "ballon_jaune.BMP", premier_jaune},
};

// A test's parameters: each row of a table, with each program.
template <class Paire, class Ligne, std::size_t N> std::vector<Paire> pour_chaque_programme(const Ligne (&lignes)[N])
{
    std::vector<Paire> parametres;
    for (const Programme& p : programmes)
        for (const Ligne& l : lignes)
            parametres.push_back({p, l});
    return parametres;
}

// `texte` with each `c` replaced by `par`.
std::string remplacer_chaque(const std::string& texte, char c, const std::string& par)
{
    std::string resultat;
    for (const char lu : texte)
        resultat += lu == c ? par : std::string(1, lu);
    return resultat;
}

// Windows writes its console and standard error as text: each line ends in CR LF.
std::string texte_de_la_cible(const std::string& lignes)
{
    return cible == Cible::windows ? remplacer_chaque(lignes, '\n', "\r\n") : lignes;
}

// What stands under the input's name when it is not a file, or beside it.
enum class Autre { rien, dossier, lien_en_boucle, en_minuscules };
// What stands under the output's name before the run.
enum class Avant {
    rien,
    ancien_fichier,
    ancien_en_0640,
    dossier,
    lien_vers_entree,
    lien_dur_vers_entree,
    lien_dev_full
};
// What the output must be after it: the filtered picture, or what stood
// there before, perhaps with the temporary beside it when it could not be removed.
enum class Apres { filtree, comme_avant, temporaire_laisse };

// Limits the run is started under (prlimit); RLIM_INFINITY: none.
struct Limite {
    rlim_t memoire; // address space
    rlim_t fichier; // the size of any file it writes
};

struct Cas {
    const char* nom;
    std::optional<Octets> entree; // the content of ballon.BMP, if it is a file
    Autre autre;                  // what else may stand under that name
    Avant avant;
    const char* console; // the whole of standard output; null: the four usual lines
    int statut;
    const char* erreurs; // the whole of standard error, '@' standing for the output's name and '#' for the pid
    Apres apres;
    const char* panne; // PANNE for the build with the fault injector; null: the real program
    Limite limite;
    const char* tuyau; // the command standard output is piped into; null: a file
    std::vector<std::string> arguments;
};

const char* const fin = "Appuyer sur la toucher ENTREE pour finir!\n";
const char* const erreur_puis_fin = "erreurAppuyer sur la toucher ENTREE pour finir!\n";

std::string console(std::int64_t taille, std::int64_t debut)
{
    return "fichier ouvert :ballon.BMP\nTaille du fichier = " + std::to_string(taille) +
           "\nDebut de l'image = " + std::to_string(debut) + "\n" + fin;
}

Octets prolongee(Octets octets, std::size_t en_plus)
{
    octets.resize(octets.size() + en_plus, 0x5A);
    return octets;
}

Octets avec_octet(Octets octets, std::size_t position, unsigned char valeur)
{
    octets.at(position) = valeur;
    return octets;
}

// The first bytes of a PNG file, padded to the length of a small real one:
// its size field reads as 168 642 382.
Octets png_renomme()
{
    Octets octets = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
    octets.resize(7381, 0x42);
    return octets;
}

const Octets ancien_contenu(200, 0x77);

Octets lire_fichier(const fs::path& chemin)
{
    std::ifstream f(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void ecrire_fichier(const fs::path& chemin, const Octets& octets)
{
    ASSERT_TRUE(ecrire_octets(chemin, octets)) << chemin;
}

std::string lire_texte(const fs::path& chemin)
{
    const Octets octets = lire_fichier(chemin);
    return {octets.begin(), octets.end()};
}

std::set<std::string> contenu_du_dossier(const fs::path& dossier)
{
    std::set<std::string> noms;
    for (const auto& entree : fs::directory_iterator(dossier))
        noms.insert(entree.path().filename().string());
    return noms;
}

struct Execution {
    int statut; // the exit status, or 128 + the signal that ended it
    std::string sortie;
    std::string erreurs;
    pid_t pid;
};

// Runs `arguments` in `dossier` with standard input from /dev/null, its two
// output streams captured in files beside (not inside) the directory.
Execution executer(const std::vector<std::string>& arguments, const fs::path& dossier,
                   const std::vector<std::string>& environnement = {})
{
    Lancement l;
    l.arguments = arguments;
    l.dossier = dossier.string();
    l.sortie = (dossier.parent_path() / "stdout").string();
    l.erreurs = (dossier.parent_path() / "stderr").string();
    l.environnement = environnement;
    const pid_t pid = demarrer(l);
    const int statut = pid < 0 ? 127 : attendre(pid);
    return {statut, lire_texte(l.sortie), lire_texte(l.erreurs), pid};
}

fs::path nouveau_dossier()
{
    return ::nouveau_dossier("ballon-test-");
}

const Octets image_4x2 = image_bmp(4, 2);
const Octets image_256x256 = image_bmp(256, 256); // large enough for stdio to split its transfers
constexpr Limite sans_limite{RLIM_INFINITY, RLIM_INFINITY};

// clang-format off
const Cas cas[] = {
    // The normal road, and the header's fields taken literally.
    {"image_4x2", image_4x2, Autre::rien, Avant::rien, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"image_1x1_avec_bourrage", image_bmp(1, 1), Autre::rien, Avant::rien, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"image_5x3_avec_bourrage", image_bmp(5, 3), Autre::rien, Avant::rien, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"arguments_ignores", image_4x2, Autre::rien, Avant::rien, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {"-h", "autre.BMP"}},
    {"sortie_existante_remplacee", image_4x2, Autre::rien, Avant::ancien_fichier, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"permissions_de_la_sortie_gardees", image_4x2, Autre::rien, Avant::ancien_en_0640, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"debut_0", avec_champs(image_4x2, 78, 0), Autre::rien, Avant::rien, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"debut_apres_la_fin", avec_champs(image_4x2, 78, 1000), Autre::rien, Avant::rien, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"debut_80000000", avec_champs(image_4x2, 78, 0x80000000), Autre::rien, Avant::rien, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    // A link under the output's name is replaced by the new file, never written through.
    {"lien_symbolique_vers_l_entree", image_4x2, Autre::rien, Avant::lien_vers_entree, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"lien_dur_vers_l_entree", image_4x2, Autre::rien, Avant::lien_dur_vers_entree, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"lien_vers_dev_full", image_4x2, Autre::rien, Avant::lien_dev_full, nullptr, 0, "", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    // A console that goes away does not stop the save.
    {"console_vers_true", image_4x2, Autre::rien, Avant::rien, "", 0, "", Apres::filtree, nullptr, sans_limite, "true", {}},
    {"console_vers_head_c_1", image_4x2, Autre::rien, Avant::rien, "f", 0, "", Apres::filtree, nullptr, sans_limite, "head -c 1", {}},
    // Odd headers: the run completes and says what it found.
    {"fichier_vide", Octets{}, Autre::rien, Avant::rien, nullptr, 0,
     "attention : ballon.BMP ne commence pas par \"BM\", ce n'est sans doute pas une image BMP\n", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"entete_coupe", Octets{'B', 'M', 0x10, 0, 0, 0, 0x0A}, Autre::rien, Avant::rien, nullptr, 0,
     "attention : ballon.BMP est plus court que sa taille de 16 octets : 9 octets nuls ajoutes\n", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"fichier_plus_long_que_sa_taille", prolongee(image_4x2, 10), Autre::rien, Avant::rien, nullptr, 0,
     "attention : ballon.BMP est plus long que sa taille de 78 octets : 10 octets laisses de cote\n", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"taille_C8_au_dela_du_fichier", avec_champs(image_4x2, 0xC8, 54), Autre::rien, Avant::rien, nullptr, 0,
     "attention : ballon.BMP est plus court que sa taille de 200 octets : 122 octets nuls ajoutes\n", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"taille_de_3_Mio_au_dela_du_fichier", avec_champs(image_4x2, 3u << 20, 54), Autre::rien, Avant::rien, nullptr, 0,
     "attention : ballon.BMP est plus court que sa taille de 3145728 octets : 3145650 octets nuls ajoutes\n", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"taille_0", avec_champs(image_4x2, 0, 54), Autre::rien, Avant::rien, nullptr, 0,
     "attention : ballon.BMP est plus long que sa taille de 0 octets : 78 octets laisses de cote\n", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"seul_le_premier_octet_n_est_pas_B", avec_octet(image_4x2, 0, 'A'), Autre::rien, Avant::rien, nullptr, 0,
     "attention : ballon.BMP ne commence pas par \"BM\", ce n'est sans doute pas une image BMP\n", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"seul_le_second_octet_n_est_pas_M", avec_octet(image_4x2, 1, 'A'), Autre::rien, Avant::rien, nullptr, 0,
     "attention : ballon.BMP ne commence pas par \"BM\", ce n'est sans doute pas une image BMP\n", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    {"png_renomme", png_renomme(), Autre::rien, Avant::rien, nullptr, 0,
     "attention : ballon.BMP ne commence pas par \"BM\", ce n'est sans doute pas une image BMP\n"
     "attention : ballon.BMP est plus court que sa taille de 168642382 octets : 168635001 octets nuls ajoutes\n", Apres::filtree, nullptr, sans_limite, nullptr, {}},
    // Failures: exit 1, one line on standard error, and any earlier output left as it was.
    {"taille_FFFFFFFF", avec_champs(image_4x2, 0xFFFFFFFF, 54), Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "taille hors limites dans ballon.BMP : -1 (image de 2 Gio ou plus, ou en-tete abime)\n", Apres::comme_avant, nullptr, sans_limite, nullptr, {}},
    {"taille_de_3_Gio", avec_champs(image_4x2, 3221225526u, 54), Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "taille hors limites dans ballon.BMP : -1073741770 (image de 2 Gio ou plus, ou en-tete abime)\n", Apres::comme_avant, nullptr, sans_limite, nullptr, {}},
    {"deux_champs_au_dela_de_2_puissance_31", avec_champs(image_4x2, 0x80000000, 0xFFFFFFF0), Autre::rien, Avant::rien, nullptr, 1,
     "taille hors limites dans ballon.BMP : -2147483648 (image de 2 Gio ou plus, ou en-tete abime)\n", Apres::comme_avant, nullptr, sans_limite, nullptr, {}},
    {"entree_absente", std::nullopt, Autre::rien, Avant::rien, erreur_puis_fin, 1,
     "impossible d'ouvrir ballon.BMP : No such file or directory\n", Apres::comme_avant, nullptr, sans_limite, nullptr, {}},
    {"entree_absente_sortie_existante", std::nullopt, Autre::rien, Avant::ancien_fichier, erreur_puis_fin, 1,
     "impossible d'ouvrir ballon.BMP : No such file or directory\n", Apres::comme_avant, nullptr, sans_limite, nullptr, {}},
    {"entree_en_minuscules", std::nullopt, Autre::en_minuscules, Avant::rien, erreur_puis_fin, 1,
     "impossible d'ouvrir ballon.BMP : No such file or directory (le dossier contient ballon.bmp, mais le nom doit etre exactement \"ballon.BMP\")\n",
     Apres::comme_avant, nullptr, sans_limite, nullptr, {}},
    {"entree_lien_en_boucle", std::nullopt, Autre::lien_en_boucle, Avant::rien, erreur_puis_fin, 1,
     "impossible d'ouvrir ballon.BMP : Too many levels of symbolic links\n", Apres::comme_avant, nullptr, sans_limite, nullptr, {}},
    {"entree_est_un_dossier", std::nullopt, Autre::dossier, Avant::ancien_fichier, nullptr, 1,
     "erreur de lecture de ballon.BMP : Is a directory\n", Apres::comme_avant, nullptr, sans_limite, nullptr, {}},
    {"lecture_en_panne_au_milieu", image_256x256, Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "erreur de lecture de ballon.BMP : Input/output error\n", Apres::comme_avant, "lire:2:EIO", sans_limite, nullptr, {}},
    // 1 GiB of address space: room for qemu-user itself, too little for the 2 GiB buffer.
    {"memoire_insuffisante", avec_champs(image_4x2, 0x7FFFFFF0, 54), Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "impossible de charger ballon.BMP : Cannot allocate memory\n", Apres::comme_avant, nullptr, Limite{1u << 30, RLIM_INFINITY}, nullptr, {}},
    {"sortie_est_un_dossier", image_4x2, Autre::rien, Avant::dossier, nullptr, 1,
     "impossible de remplacer @ : Is a directory\n", Apres::comme_avant, nullptr, sans_limite, nullptr, {}},
    {"creation_en_panne", image_4x2, Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "impossible de creer @ : Input/output error\n", Apres::comme_avant, "creer:1:EIO", sans_limite, nullptr, {}},
    {"disque_plein", image_256x256, Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "erreur d'ecriture de @ : No space left on device\n", Apres::comme_avant, "ecrire:1:ENOSPC", sans_limite, nullptr, {}},
    // With nothing to replace there is no sync, so a small picture reaches the disk at the close.
    {"disque_plein_a_la_fermeture", image_4x2, Autre::rien, Avant::rien, nullptr, 1,
     "erreur d'ecriture de @ : No space left on device\n", Apres::comme_avant, "ecrire:1:ENOSPC", sans_limite, nullptr, {}},
    {"fermeture_en_panne", image_4x2, Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "erreur d'ecriture de @ : Input/output error\n", Apres::comme_avant, "fermer:2:EIO", sans_limite, nullptr, {}},
    {"remplacement_en_panne", image_4x2, Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "impossible de remplacer @ : Input/output error\n", Apres::comme_avant, "renommer:1:EIO", sans_limite, nullptr, {}},
    {"synchronisation_en_panne", image_4x2, Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "erreur d'ecriture de @ : Input/output error\n", Apres::comme_avant, "synchroniser:1:EIO", sans_limite, nullptr, {}},
    {"suppression_en_panne_apres_disque_plein", image_256x256, Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "erreur d'ecriture de @ : No space left on device\nimpossible de supprimer @.#-0.tmp : Input/output error\n",
     Apres::temporaire_laisse, "ecrire:1:ENOSPC,supprimer:1:EIO", sans_limite, nullptr, {}},
    // Once the new output has taken the name, a folder that cannot be put on disk still fails the run.
    {"dossier_non_synchronise", image_4x2, Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "erreur de synchronisation du dossier de @ : Input/output error\n", Apres::filtree, "synchroniser:2:EIO", sans_limite, nullptr, {}},
    {"dossier_sans_synchronisation_possible", image_4x2, Autre::rien, Avant::ancien_fichier, nullptr, 0,
     "", Apres::filtree, "synchroniser:2:EINVAL", sans_limite, nullptr, {}},
    // A file-size limit makes the write fail instead of killing the run.
    {"limite_de_taille_de_fichier", image_256x256, Autre::rien, Avant::ancien_fichier, nullptr, 1,
     "erreur d'ecriture de @ : File too large\n", Apres::comme_avant, nullptr, Limite{RLIM_INFINITY, 65536}, nullptr, {}},
};
// clang-format on

// ---- Where a target differs -------------------------------------------------
//
// The one place that says where the programs behave otherwise on another
// target, and which rows do not apply there and why. Every other row of the
// tables runs there unchanged (on Windows its console and standard error lines
// end in CR LF).
struct Ecart {
    Cible cible;
    const char* cas;
    const char* pourquoi;
    bool sans_objet; // the row does not apply there; otherwise it must end as below
    const char* console = nullptr;
    int statut = 0;
    const char* erreurs = "";
    Apres apres = Apres::comme_avant;
    const Octets* lu = nullptr; // the picture the program reads instead of ballon.BMP's content
};

// clang-format off
const Ecart ecarts[] = {
    {Cible::windows, "entree_en_minuscules", "file names do not depend on case: ballon.bmp is the input", false,
     nullptr, 0, "", Apres::filtree, &image_4x2},
    {Cible::windows, "entree_est_un_dossier", "opening a directory fails at the open, as access denied", false,
     erreur_puis_fin, 1, "impossible d'ouvrir ballon.BMP : Permission denied\n"},
    {Cible::windows, "sortie_est_un_dossier", "a directory under the output's name refuses the replacement as access denied", false,
     nullptr, 1, "impossible de remplacer @ : Permission denied\n"},
    {Cible::windows, "entree_lien_en_boucle", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_symbolique_vers_l_entree", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_vers_dev_full", "/dev/full and symbolic links are POSIX's", true},
    {Cible::windows, "lien_sous_le_nom_du_temporaire", "symbolic links are POSIX's, and Wine's process numbers are not the system's", true},
    {Cible::windows, "permissions_de_la_sortie_gardees", "Windows keeps no permission bits but read-only, and Wine run as root replaces a read-only file all the same", true},
    {Cible::windows, "memoire_insuffisante", "there is no address-space limit (RLIMIT_AS) for a Windows process", true},
    {Cible::windows, "limite_de_taille_de_fichier", "there is no file-size limit (RLIMIT_FSIZE) for a Windows process", true},
    {Cible::windows, "interruption_sigint", "Ctrl-C is the console's event there, and the write can be held for it only by the fault injector, which needs glibc", true},
    {Cible::windows, "interruption_sigterm", "a POSIX signal: Windows interrupts a console program with Ctrl-C, Ctrl-Break or by closing the console", true},
    {Cible::windows, "interruption_sighup", "a POSIX signal: Windows interrupts a console program with Ctrl-C, Ctrl-Break or by closing the console", true},
    {Cible::windows, "interruption_sigquit", "a POSIX signal: Windows interrupts a console program with Ctrl-C, Ctrl-Break or by closing the console", true},
    {Cible::emulateur, "interruption_sigquit", "qemu-user says on standard error that the program it ran dumped core (under a core limit of 0)", false,
     nullptr, 128 + SIGQUIT, "qemu: uncaught target signal 3 (Quit) - core dumped\n"},
};
// clang-format on

const Ecart* ecart_de(const std::string& nom)
{
    for (const Ecart& e : ecarts)
        if (e.cible == cible && nom == e.cas)
            return &e;
    return nullptr;
}

// The case as this target must end it.
Cas sur_la_cible(const Cas& c, const Ecart* e)
{
    Cas attendu = c;
    if (e != nullptr && !e->sans_objet) {
        attendu.console = e->console;
        attendu.statut = e->statut;
        attendu.erreurs = e->erreurs;
        attendu.apres = e->apres;
        if (e->lu != nullptr)
            attendu.entree = *e->lu;
    }
    return attendu;
}

// The command `mots` started through the target's runner.
std::vector<std::string> par_le_relais(const std::vector<std::string>& mots)
{
    std::vector<std::string> complete = relais;
    complete.insert(complete.end(), mots.begin(), mots.end());
    return complete;
}

struct Parametre {
    Programme programme;
    Cas cas;
};

void PrintTo(const Parametre& p, std::ostream* os)
{
    *os << p.programme.nom << " " << p.cas.nom;
}

class Programmes : public testing::TestWithParam<Parametre> {
protected:
    void SetUp() override
    {
        racine = nouveau_dossier();
        travail = racine / "travail";
        fs::create_directory(travail);
    }
    void TearDown() override { fs::remove_all(racine); }

    fs::path racine, travail;
};

std::string attendu_console(const Cas& c)
{
    if (c.console != nullptr)
        return c.console;
    const Octets entree = c.entree.value_or(Octets{});
    return console(champ(entree, 2), champ(entree, 10));
}

void preparer(const Programme& p, const Cas& c, const fs::path& travail)
{
    const fs::path entree = travail / "ballon.BMP";
    const fs::path sortie = travail / p.sortie;
    if (c.entree)
        ecrire_fichier(entree, *c.entree);
    if (c.autre == Autre::dossier)
        fs::create_directory(entree);
    if (c.autre == Autre::lien_en_boucle)
        fs::create_symlink("ballon.BMP", entree);
    if (c.autre == Autre::en_minuscules)
        ecrire_fichier(travail / "ballon.bmp", image_4x2);
    switch (c.avant) {
    case Avant::rien:
        break;
    case Avant::ancien_fichier:
        ecrire_fichier(sortie, ancien_contenu);
        break;
    case Avant::ancien_en_0640:
        ecrire_fichier(sortie, ancien_contenu);
        fs::permissions(sortie, fs::perms(0640));
        break;
    case Avant::dossier:
        fs::create_directory(sortie);
        break;
    case Avant::lien_vers_entree:
        fs::create_symlink("ballon.BMP", sortie);
        break;
    case Avant::lien_dur_vers_entree:
        fs::create_hard_link(entree, sortie);
        break;
    case Avant::lien_dev_full:
        fs::create_symlink("/dev/full", sortie);
        break;
    }
}

// The command line of the case: the program or its build with the fault
// injector, behind `devant` (valgrind, say) and a memory limit when the case
// has one, and inside a shell when its console is piped.
std::vector<std::string> commande(const Programme& p, const Cas& c, const std::vector<std::string>& devant)
{
    std::vector<std::string> mots;
    if (c.limite.fichier != RLIM_INFINITY)
        mots = {"prlimit", "--fsize=" + std::to_string(c.limite.fichier)};
#ifndef SOUS_SANITIZERS
    if (c.limite.memoire != RLIM_INFINITY)
        mots = {"prlimit", "--as=" + std::to_string(c.limite.memoire)};
#endif
    if (!mots.empty())
        mots.emplace_back("--");
    if (c.tuyau != nullptr)
        mots.insert(mots.end(), {"bash", "-c", std::string("\"$@\" | ") + c.tuyau + "; exit ${PIPESTATUS[0]}", "bash"});
    mots.insert(mots.end(), devant.begin(), devant.end());
    const std::vector<std::string> programme = par_le_relais({c.panne != nullptr ? p.pannes : p.chemin});
    mots.insert(mots.end(), programme.begin(), programme.end());
    mots.insert(mots.end(), c.arguments.begin(), c.arguments.end());
    return mots;
}

std::vector<std::string> environnement(const Cas& c, const fs::path& racine)
{
    std::vector<std::string> variables;
    if (c.panne != nullptr)
        variables.push_back(std::string("PANNE=") + c.panne);
#ifdef SOUS_SANITIZERS
    // The sanitizers' shadow memory does not fit under an address-space
    // limit: the allocator is capped through their own options instead, and
    // their warning about the refused allocation goes to a file beside the
    // directory; a real error still fails the run.
    if (c.limite.memoire != RLIM_INFINITY)
        variables.push_back("ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=" +
                            std::to_string(c.limite.memoire >> 20) + ":log_path=" + (racine / "asan").string());
#else
    (void)racine;
#endif
    return variables;
}

void verifier_sortie(const Programme& p, const Cas& c, const fs::path& travail)
{
    const fs::path sortie = travail / p.sortie;
    if (c.apres == Apres::filtree) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sortie))) << "the output is not a new file";
        EXPECT_EQ(lire_fichier(sortie), sortie_attendue(*c.entree, p.premier));
        if (c.avant == Avant::ancien_en_0640) {
            EXPECT_EQ(fs::status(sortie).permissions(), fs::perms(0640));
        }
        return;
    }
    switch (c.avant) {
    case Avant::rien:
        EXPECT_FALSE(fs::exists(fs::symlink_status(sortie)));
        break;
    case Avant::ancien_fichier:
        EXPECT_EQ(lire_fichier(sortie), ancien_contenu);
        break;
    case Avant::dossier:
        EXPECT_TRUE(fs::is_directory(sortie) && fs::is_empty(sortie));
        break;
    default:
        FAIL() << "no check for what stood there before";
    }
}

// Sets up the case's directory, runs the program (behind `devant`, a command
// such as valgrind, when given) and checks everything the run leaves.
void jouer(const Programme& p, const Cas& c, const fs::path& travail, const std::vector<std::string>& devant)
{
    const Ecart* ecart = ecart_de(c.nom);
    if (ecart != nullptr && ecart->sans_objet)
        GTEST_SKIP() << "does not apply here: " << ecart->pourquoi;
    if (c.panne != nullptr && p.pannes == nullptr)
        GTEST_SKIP() << "no build with the fault injector here";
    const Cas attendu = sur_la_cible(c, ecart);
    preparer(p, c, travail);
    const std::set<std::string> avant = contenu_du_dossier(travail);

    const Execution e = executer(commande(p, c, devant), travail, environnement(c, travail.parent_path()));

    EXPECT_EQ(e.statut, attendu.statut);
    EXPECT_EQ(e.sortie, texte_de_la_cible(attendu_console(attendu)));
    const std::string pid = std::to_string(e.pid);
    EXPECT_EQ(e.erreurs,
              texte_de_la_cible(remplacer_chaque(remplacer_chaque(attendu.erreurs, '@', p.sortie), '#', pid)));

    std::set<std::string> restants = avant;
    if (attendu.apres == Apres::filtree)
        restants.insert(p.sortie);
    if (attendu.apres == Apres::temporaire_laisse)
        restants.insert(std::string(p.sortie) + "." + pid + "-0.tmp");
    EXPECT_EQ(contenu_du_dossier(travail), restants) << "a file was left behind or removed";
    if (c.entree) {
        EXPECT_EQ(lire_fichier(travail / "ballon.BMP"), *c.entree) << "the input was changed";
    }
    verifier_sortie(p, attendu, travail);
}

TEST_P(Programmes, CommeUnUtilisateur)
{
    jouer(GetParam().programme, GetParam().cas, travail, {});
}

std::vector<Parametre> tous_les_cas()
{
    return pour_chaque_programme<Parametre>(cas);
}

std::string nom_du_cas(const testing::TestParamInfo<Parametre>& info)
{
    return std::string(info.param.programme.nom) + "_" + info.param.cas.nom;
}

INSTANTIATE_TEST_SUITE_P(Cas, Programmes, testing::ValuesIn(tous_les_cas()), nom_du_cas);

// The same runs under valgrind's memcheck: any error or leak turns the exit
// status into 99.
class Memcheck : public Programmes {};

TEST_P(Memcheck, SansErreurNiFuite)
{
#ifdef VALGRIND_PATH
    if (cible != Cible::natif)
        GTEST_SKIP() << "memcheck runs the programs of this machine only";
    jouer(GetParam().programme, GetParam().cas, travail,
          {VALGRIND_PATH, "-q", "--error-exitcode=99", "--leak-check=full", "--errors-for-leak-kinds=all"});
#else
    GTEST_SKIP() << "valgrind is not here, or the programs are built with sanitizers";
#endif
}

const std::set<std::string> noms_pour_memcheck{
    "image_4x2",    "entree_absente",       "entree_en_minuscules", "taille_C8_au_dela_du_fichier",
    "disque_plein", "sortie_est_un_dossier"};

std::vector<Parametre> cas_pour_memcheck()
{
    std::vector<Parametre> parametres;
    for (const Parametre& p : tous_les_cas())
        if (noms_pour_memcheck.count(p.cas.nom))
            parametres.push_back(p);
    return parametres;
}

INSTANTIATE_TEST_SUITE_P(Cas, Memcheck, testing::ValuesIn(cas_pour_memcheck()), nom_du_cas);

using Horloge = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(10); // far beyond any run here; only a fault waits that long

// Asks `fait` every few milliseconds until it holds, and says whether it did
// before patience ran out.
template <class Condition> bool des_que(Condition fait)
{
    const auto limite = Horloge::now() + patience;
    while (!fait()) {
        if (Horloge::now() >= limite)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// ---- Every failure point of a run --------------------------------------------
//
// A normal run of the build with the fault injector first records the file
// operations it makes; then, for each of them and each way it can go wrong,
// one run fails exactly there, with an earlier output in place. Each must end
// as the point calls for: the error named on one line and everything left as
// it was, or, for a short transfer that stdio carries on from and for the
// calls whose failure costs nothing (the input's close, a look at an entry,
// the close of the folder once synced), a normal run.

struct Appel {
    std::string operation, fichier, detail;
};

std::vector<Appel> lire_journal(const fs::path& chemin)
{
    std::vector<Appel> appels;
    std::ifstream journal(chemin);
    for (std::string ligne; std::getline(journal, ligne);) {
        std::istringstream mots(ligne);
        Appel a;
        mots >> a.operation >> a.fichier >> a.detail;
        appels.push_back(a);
    }
    return appels;
}

// What each operation can be made to do wrong. A short write is not among
// them: glibc's stdio retries the rest itself on a real file, and takes a
// short count from a cookie stream as an error, so no program ever sees one.
// A sync can also be refused as unsupported, as some file systems do.
std::vector<std::string> effets(const std::string& operation)
{
    if (operation == "ecrire")
        return {"EIO", "ENOSPC"};
    if (operation == "lire")
        return {"EIO", "court"};
    if (operation == "synchroniser")
        return {"EIO", "EINVAL"};
    return {"EIO"};
}

struct Issue {
    std::string console, erreurs;
    int statut;
    bool nouvelle; // the output holds the new picture; otherwise the earlier one
};

// How a run must end when `appel`, the `rang`-th of its kind, fails with `effet`.
Issue issue_attendue(const Appel& appel, int rang, const std::string& effet, const Octets& image, const char* sortie)
{
    const std::string normale = console(champ(image, 2), champ(image, 10));
    const bool dossier = appel.fichier == ".";
    const bool sans_consequence = effet == "court" || appel.operation == "examiner" ||
                                  (appel.operation == "fermer" && (appel.fichier == "ballon.BMP" || dossier)) ||
                                  (dossier && effet == "EINVAL");
    if (sans_consequence)
        return {normale, "", 0, true};
    const std::string cause = std::strerror(effet == "ENOSPC" ? ENOSPC : effet == "EINVAL" ? EINVAL : EIO);
    const std::string sur_sortie = std::string(sortie) + " : " + cause + "\n";
    if (dossier) // the open or the sync of the folder, after the rename
        return {normale, "erreur de synchronisation du dossier de " + sur_sortie, 1, true};
    if (appel.operation == "ouvrir")
        return {erreur_puis_fin, "impossible d'ouvrir ballon.BMP : " + cause + "\n", 1, false};
    if (appel.operation == "lire" || appel.operation == "positionner") {
        // A failed first read leaves the header as zeros.
        const bool entete = appel.operation == "lire" && rang == 1;
        return {entete ? console(0, 0) : normale, "erreur de lecture de ballon.BMP : " + cause + "\n", 1, false};
    }
    if (appel.operation == "creer" || appel.operation == "permissions")
        return {normale, "impossible de creer " + sur_sortie, 1, false};
    if (appel.operation == "renommer")
        return {normale, "impossible de remplacer " + sur_sortie, 1, false};
    // ecrire, synchroniser, or fermer on the output
    return {normale, "erreur d'ecriture de " + sur_sortie, 1, false};
}

struct Enumeration {
    Programme programme;
    const char* image;
    // cppcheck-suppress unusedStructMember
    Octets octets; // read through GetParam(), which cppcheck does not follow
};

void PrintTo(const Enumeration& e, std::ostream* os)
{
    *os << e.programme.nom << " " << e.image;
}

// What one run of the build with the fault injector leaves.
struct Restes {
    Execution execution;
    std::set<std::string> noms;
    Octets entree, sortie;
};

// Runs `p`'s build with the fault injector on `image`, with an earlier output
// in place when `ancienne`, in a fresh folder; `apres`, if given, is called
// on the folder once the run has ended, before anything is read back.
Restes jouer_avec_pannes(const Programme& p, const Octets& image, bool ancienne,
                         const std::vector<std::string>& environnement,
                         const std::function<void(const fs::path&)>& apres = {})
{
    const fs::path racine = nouveau_dossier(), travail = racine / "travail";
    fs::create_directory(travail);
    ecrire_fichier(travail / "ballon.BMP", image);
    if (ancienne)
        ecrire_fichier(travail / p.sortie, ancien_contenu);
    Restes r{executer(par_le_relais({p.pannes}), travail, environnement), {}, {}, {}};
    if (apres)
        apres(travail);
    r.noms = contenu_du_dossier(travail);
    r.entree = lire_fichier(travail / "ballon.BMP");
    r.sortie = lire_fichier(travail / p.sortie);
    fs::remove_all(racine);
    return r;
}

fs::path chemin_de_journal(const Programme& p)
{
    return fs::temp_directory_path() / ("ballon-journal-" + std::to_string(getpid()) + "-" + p.nom);
}

// The operations of a normal run of `p`'s build with the fault injector.
std::vector<Appel> journal_d_une_execution(const Programme& p, const Octets& image, bool ancienne)
{
    const fs::path journal = chemin_de_journal(p);
    fs::remove(journal);
    const Restes normale = jouer_avec_pannes(p, image, ancienne, {"JOURNAL=" + journal.string()});
    EXPECT_EQ(normale.execution.statut, 0) << normale.execution.erreurs;
    std::vector<Appel> appels = lire_journal(journal);
    fs::remove(journal);
    return appels;
}

class PointsDePanne : public testing::TestWithParam<Enumeration> {};

TEST_P(PointsDePanne, ChacunEchoueAProposOuPasse)
{
    const Programme& p = GetParam().programme;
    const Octets& image = GetParam().octets;
    if (p.pannes == nullptr)
        GTEST_SKIP() << "no build with the fault injector here";
    const std::vector<Appel> appels = journal_d_une_execution(p, image, true);
    ASSERT_GE(appels.size(), 16u) << "the journal is missing operations";

    std::map<std::string, int> rangs;
    for (const Appel& appel : appels) {
        const int rang = ++rangs[appel.operation];
        for (const std::string& effet : effets(appel.operation)) {
            const std::string panne = appel.operation + ":" + std::to_string(rang) + ":" + effet;
            SCOPED_TRACE("PANNE=" + panne + " (" + appel.fichier + ")");
            const Restes r = jouer_avec_pannes(p, image, true, {"PANNE=" + panne});
            const Issue attendue = issue_attendue(appel, rang, effet, image, p.sortie);
            EXPECT_EQ(r.execution.statut, attendue.statut);
            EXPECT_EQ(r.execution.sortie, attendue.console);
            EXPECT_EQ(r.execution.erreurs, attendue.erreurs);
            EXPECT_EQ(r.noms, (std::set<std::string>{"ballon.BMP", p.sortie})) << "a file was left behind";
            EXPECT_EQ(r.entree, image) << "the input was changed";
            EXPECT_EQ(r.sortie, attendue.nouvelle ? sortie_attendue(image, p.premier) : ancien_contenu);
        }
    }
}

std::vector<Enumeration> enumerations()
{
    std::vector<Enumeration> e;
    for (const Programme& p : programmes) {
        e.push_back({p, "petite", image_4x2});
        e.push_back({p, "grande", image_256x256});
    }
    return e;
}

INSTANTIATE_TEST_SUITE_P(Pannes, PointsDePanne, testing::ValuesIn(enumerations()),
                         [](const testing::TestParamInfo<Enumeration>& info) {
                             return std::string(info.param.programme.nom) + "_" + info.param.image;
                         });

// ---- The temporary -------------------------------------------------------------
//
// In a shared folder, the temporary never lets anyone read more than the
// earlier output did, and a name that stands already, a link planted by
// someone else included, is never written through.

class Temporaire : public testing::TestWithParam<Programme> {
protected:
    void SetUp() override
    {
        racine = nouveau_dossier();
        travail = racine / "travail";
        fs::create_directory(travail);
        ecrire_fichier(travail / "ballon.BMP", image_4x2);
    }
    void TearDown() override { fs::remove_all(racine); }
    fs::path racine, travail;
};

void PrintTo(const Programme& p, std::ostream* os)
{
    *os << p.nom;
}

TEST_P(Temporaire, JamaisPlusOuvertQueLaSortieAnterieure)
{
    const Programme& p = GetParam();
    if (p.pannes == nullptr)
        GTEST_SKIP() << "no build with the fault injector here";
    ecrire_fichier(travail / p.sortie, ancien_contenu);
    fs::permissions(travail / "ballon.BMP", fs::perms(0600));
    fs::permissions(travail / p.sortie, fs::perms(0600));
    const fs::path retenu = racine / "retenu", journal = racine / "journal";
    Lancement l;
    l.arguments = par_le_relais({p.pannes});
    l.dossier = travail.string();
    l.environnement = {"RETENIR=" + retenu.string(), "JOURNAL=" + journal.string()};
    const pid_t pid = demarrer(l);
    ASSERT_GT(pid, 0);
    const bool en_ecriture = des_que([&] { return fs::exists(retenu); });
    std::optional<fs::perms> pendant; // the temporary's bits while its write is held
    for (const auto& entree : fs::directory_iterator(travail))
        if (entree.path().extension() == ".tmp")
            pendant = fs::symlink_status(entree.path()).permissions();
    fs::remove(retenu);
    const int statut = attendre(pid);
    ASSERT_TRUE(en_ecriture) << "the save never reached its write";
    EXPECT_EQ(statut, 0);
    ASSERT_TRUE(pendant) << "no temporary while the write was held";
    EXPECT_EQ(*pendant, fs::perms(0600));
    for (const Appel& a : lire_journal(journal))
        if (a.operation == "creer" || a.operation == "permissions") {
            EXPECT_EQ(a.detail, "0600") << a.operation << " " << a.fichier;
        }
    EXPECT_EQ(fs::status(travail / p.sortie).permissions(), fs::perms(0600));
    EXPECT_EQ(lire_fichier(travail / p.sortie), sortie_attendue(image_4x2, p.premier));
}

// The program is started stopped, just before it runs, so that the link is
// planted under the very name its first try will use.
TEST_P(Temporaire, UnLienPlanteSousSonNomResteIntact)
{
    const Programme& p = GetParam();
    const Ecart* ecart = ecart_de("lien_sous_le_nom_du_temporaire");
    if (ecart != nullptr && ecart->sans_objet)
        GTEST_SKIP() << "does not apply here: " << ecart->pourquoi;
    std::vector<std::string> mots = par_le_relais({p.chemin});
    std::vector<char*> arguments;
    for (std::string& mot : mots)
        arguments.push_back(mot.data());
    arguments.push_back(nullptr);
    const std::string sortie = (racine / "stdout").string(), erreurs = (racine / "stderr").string();
    const pid_t pid = fork();
    if (pid == 0) { // only async-signal-safe calls from here to exec
        const int entree = open("/dev/null", O_RDONLY);
        const int console = open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int diagnostics = open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(travail.c_str()) != 0 || entree < 0 || console < 0 || diagnostics < 0 || dup2(entree, 0) < 0 ||
            dup2(console, 1) < 0 || dup2(diagnostics, 2) < 0)
            _exit(126);
        raise(SIGSTOP);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int etat = 0;
    ASSERT_EQ(waitpid(pid, &etat, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(etat));
    const std::string premier = std::string(p.sortie) + "." + std::to_string(pid) + "-0.tmp";
    fs::create_symlink("ballon.BMP", travail / premier);
    kill(pid, SIGCONT);
    const int statut = attendre(pid);

    EXPECT_EQ(statut, 0) << lire_texte(erreurs);
    EXPECT_EQ(lire_texte(sortie), texte_de_la_cible(console(78, 54)));
    EXPECT_EQ(lire_texte(erreurs), "");
    EXPECT_EQ(contenu_du_dossier(travail), (std::set<std::string>{"ballon.BMP", premier, p.sortie}));
    EXPECT_TRUE(fs::is_symlink(travail / premier));
    EXPECT_EQ(fs::read_symlink(travail / premier), "ballon.BMP");
    EXPECT_EQ(lire_fichier(travail / "ballon.BMP"), image_4x2) << "the input was written through the link";
    EXPECT_EQ(lire_fichier(travail / p.sortie), sortie_attendue(image_4x2, p.premier));
}

INSTANTIATE_TEST_SUITE_P(Creation, Temporaire, testing::ValuesIn(programmes),
                         [](const testing::TestParamInfo<Programme>& info) { return std::string(info.param.nom); });

// ---- A power cut at every point ---------------------------------------------
//
// A power cut loses whatever was written to a file since its last sync, and
// may lose a rename that no sync of its folder has followed yet. For every
// point of a replacing run, the run ends just before that call, what a power
// cut would take away is taken away, and the output's name must hold the
// earlier output or the new one, whole; once the run has ended, the new one,
// for good.

struct Perte {
    std::map<std::string, std::uintmax_t> durables; // each file the run created, by its name now: the bytes on disk
    bool renommage_incertain = false;               // a rename that no sync of the folder has followed
};

// What a power cut would take from the files of a run that made `appels`.
Perte perte_de_courant(const std::vector<Appel>& appels)
{
    Perte perte;
    std::map<std::string, std::uintmax_t> ecrits;
    for (const Appel& a : appels) {
        if (a.operation == "creer") {
            ecrits[a.fichier] = perte.durables[a.fichier] = 0;
        } else if (a.operation == "ecrire") {
            ecrits[a.fichier] += std::stoull(a.detail);
        } else if (a.operation == "synchroniser") {
            if (a.fichier == ".")
                perte.renommage_incertain = false;
            else
                perte.durables[a.fichier] = ecrits[a.fichier];
        } else if (a.operation == "renommer" && perte.durables.count(a.fichier) != 0) {
            ecrits[a.detail] = ecrits[a.fichier];
            perte.durables[a.detail] = perte.durables[a.fichier];
            ecrits.erase(a.fichier);
            perte.durables.erase(a.fichier);
            perte.renommage_incertain = true;
        } else if (a.operation == "supprimer") {
            ecrits.erase(a.fichier);
            perte.durables.erase(a.fichier);
        }
    }
    return perte;
}

class CoupuresDeCourant : public testing::TestWithParam<Enumeration> {};

TEST_P(CoupuresDeCourant, LaissentLAncienneSortieOuLaNouvelle)
{
    const Programme& p = GetParam().programme;
    const Octets& image = GetParam().octets;
    if (p.pannes == nullptr)
        GTEST_SKIP() << "no build with the fault injector here";
    const std::vector<Appel> appels = journal_d_une_execution(p, image, true);
    const Octets nouvelle = sortie_attendue(image, p.premier);
    for (std::size_t point = 1; point <= appels.size() + 1; ++point) {
        const bool complete = point > appels.size();
        SCOPED_TRACE(complete ? std::string("after the whole run")
                              : "power cut before call " + std::to_string(point) + ", " + appels[point - 1].operation +
                                    " " + appels[point - 1].fichier);
        const fs::path journal = chemin_de_journal(p);
        fs::remove(journal);
        Perte perte;
        const Restes r =
            jouer_avec_pannes(p, image, true, {"COUPURE=" + std::to_string(point), "JOURNAL=" + journal.string()},
                              [&](const fs::path& travail) {
                                  perte = perte_de_courant(lire_journal(journal));
                                  for (const auto& [nom, durable] : perte.durables)
                                      if (fs::exists(travail / nom))
                                          fs::resize_file(travail / nom, durable);
                              });
        fs::remove(journal);
        EXPECT_EQ(r.execution.statut, complete ? 0 : 86) << r.execution.erreurs;
        EXPECT_TRUE(r.sortie == ancien_contenu || r.sortie == nouvelle)
            << "the output's name holds " << r.sortie.size() << " bytes, neither output";
        if (complete) {
            EXPECT_EQ(r.sortie, nouvelle);
            EXPECT_FALSE(perte.renommage_incertain) << "the rename may yet be lost: the folder was not synced";
        }
    }
}

// With nothing under the output's name there is nothing to lose, and a first
// run stays as fast as a copy.
TEST_P(CoupuresDeCourant, SansSortieAnterieurePasDeSynchronisation)
{
    const Programme& p = GetParam().programme;
    if (p.pannes == nullptr)
        GTEST_SKIP() << "no build with the fault injector here";
    const std::vector<Appel> appels = journal_d_une_execution(p, GetParam().octets, false);
    ASSERT_FALSE(appels.empty());
    for (const Appel& a : appels)
        EXPECT_NE(a.operation, "synchroniser") << a.fichier;
}

INSTANTIATE_TEST_SUITE_P(Pannes, CoupuresDeCourant, testing::ValuesIn(enumerations()),
                         [](const testing::TestParamInfo<Enumeration>& info) {
                             return std::string(info.param.programme.nom) + "_" + info.param.image;
                         });

// ---- Interruptions -----------------------------------------------------------
//
// A signal that ends the run while the save writes its result first removes
// the temporary; the earlier output stays as it was, and the run ends by that
// same signal, as the shell expects. The build with the fault injector holds
// the write until the signal has come.

struct Interruption {
    const char* nom;
    int signal;
};

const Interruption interruptions[] = {
    {"sigint", SIGINT}, {"sigterm", SIGTERM}, {"sighup", SIGHUP}, {"sigquit", SIGQUIT}};

struct ParametreInterruption {
    Programme programme;
    Interruption interruption;
};

void PrintTo(const ParametreInterruption& p, std::ostream* os)
{
    *os << p.programme.nom << " " << p.interruption.nom;
}

class Interruptions : public testing::TestWithParam<ParametreInterruption> {
protected:
    void SetUp() override { racine = nouveau_dossier(); }
    void TearDown() override { fs::remove_all(racine); }
    fs::path racine;
};

TEST_P(Interruptions, EnleventLeTemporaireEtFinissentParLeSignal)
{
    const Programme& p = GetParam().programme;
    const Interruption& i = GetParam().interruption;
    const Ecart* ecart = ecart_de(std::string("interruption_") + i.nom);
    if (ecart != nullptr && ecart->sans_objet)
        GTEST_SKIP() << "does not apply here: " << ecart->pourquoi;
    if (p.pannes == nullptr)
        GTEST_SKIP() << "no build with the fault injector here";
    const fs::path travail = racine / "travail", retenu = racine / "retenu";
    fs::create_directory(travail);
    ecrire_fichier(travail / "ballon.BMP", image_256x256);
    ecrire_fichier(travail / p.sortie, ancien_contenu);

    Lancement l;
    l.arguments = {"prlimit", "--core=0", "--"}; // SIGQUIT's core would be a file left behind
    for (const std::string& mot : par_le_relais({p.pannes}))
        l.arguments.push_back(mot);
    l.dossier = travail.string();
    l.sortie = (racine / "stdout").string();
    l.erreurs = (racine / "stderr").string();
    l.environnement = {"RETENIR=" + retenu.string()};
    const pid_t pid = demarrer(l);
    ASSERT_GT(pid, 0);
    const bool en_ecriture = des_que([&] { return fs::exists(retenu); });
    kill(pid, en_ecriture ? i.signal : SIGKILL);
    const int statut = attendre(pid);
    ASSERT_TRUE(en_ecriture) << "the save never reached its write";

    EXPECT_EQ(statut, ecart != nullptr ? ecart->statut : 128 + i.signal) << "not ended by the signal";
    EXPECT_EQ(contenu_du_dossier(travail), (std::set<std::string>{"ballon.BMP", p.sortie})) << "a file was left behind";
    EXPECT_EQ(lire_fichier(travail / p.sortie), ancien_contenu);
    EXPECT_EQ(lire_fichier(travail / "ballon.BMP"), image_256x256) << "the input was changed";
    EXPECT_EQ(lire_texte(l.sortie), "fichier ouvert :ballon.BMP\nTaille du fichier = 196662\nDebut de l'image = 54\n");
    EXPECT_EQ(lire_texte(l.erreurs), ecart != nullptr ? ecart->erreurs : "");
}

INSTANTIATE_TEST_SUITE_P(Signaux, Interruptions,
                         testing::ValuesIn(pour_chaque_programme<ParametreInterruption>(interruptions)),
                         [](const testing::TestParamInfo<ParametreInterruption>& info) {
                             return std::string(info.param.programme.nom) + "_" + info.param.interruption.nom;
                         });

// ---- The wait for ENTER ------------------------------------------------------
//
// The program waits after its closing message only when someone can see the
// prompt and answer it. Each row starts it in a session of its own on a fresh
// pseudo-terminal and decides on what it does once the message has arrived:
// still there and blocked reading, or gone.

enum class Flux { terminal, fichier, tuyau_muet };

struct Attente {
    const char* nom;
    Flux entree, sortie;
    bool arriere; // in a process group behind the terminal's foreground
    bool attend;
    Flux erreurs = Flux::fichier;
    bool sans_image = false; // no ballon.BMP: the run fails, and says so
};

const Attente attentes[] = {
    {"terminal_au_premier_plan", Flux::terminal, Flux::terminal, false, true},
    {"sortie_vers_un_fichier", Flux::terminal, Flux::fichier, false, false},
    {"entree_d_un_tuyau_muet", Flux::tuyau_muet, Flux::terminal, false, false},
    {"terminal_en_arriere_plan", Flux::terminal, Flux::terminal, true, false},
    // "erreur" has no line end, but the line on standard error does not follow it on its line.
    {"sans_image_tout_sur_le_terminal", Flux::terminal, Flux::terminal, false, true, Flux::terminal, true},
};

struct ParametreAttente {
    Programme programme;
    Attente attente;
};

void PrintTo(const ParametreAttente& p, std::ostream* os)
{
    *os << p.programme.nom << " " << p.attente.nom;
}

// A pseudo-terminal's controlling side; the program gets the other.
struct PseudoTerminal {
    int maitre = posix_openpt(O_RDWR | O_NOCTTY);
    std::string esclave = maitre >= 0 && grantpt(maitre) == 0 && unlockpt(maitre) == 0 ? ptsname(maitre) : "";
    ~PseudoTerminal() { close(maitre); }
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
};

// `texte` without its terminal control sequences (ESC [ ... letter), which
// Wine's console puts around every character it draws.
std::string sans_sequences(const std::string& texte)
{
    std::string lisible;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (texte[i] == '\x1b' && i + 1 < texte.size() && texte[i + 1] == '[') {
            i += 2;
            while (i < texte.size() && (texte[i] < '@' || texte[i] > '~'))
                ++i;
            continue;
        }
        lisible += texte[i];
    }
    return lisible;
}

// `texte` without its blanks and carriage returns.
std::string sans_blancs(const std::string& texte)
{
    std::string reste;
    for (const char c : texte)
        if (c != ' ' && c != '\r')
            reste += c;
    return reste;
}

// What the terminal shows, read until `fin` has appeared (or until patience runs out).
std::string lire_jusqu_a(int maitre, const std::string& fin)
{
    std::string vu;
    const auto limite = Horloge::now() + patience;
    while (sans_sequences(vu).find(fin) == std::string::npos && Horloge::now() < limite) {
        pollfd attente{maitre, POLLIN, 0};
        if (poll(&attente, 1, 50) == 1) {
            char tampon[256];
            const ssize_t lus = read(maitre, tampon, sizeof tampon);
            if (lus > 0)
                vu.append(tampon, static_cast<std::size_t>(lus));
        }
    }
    return sans_sequences(vu);
}

bool attendre_le_fichier(const fs::path& chemin, const std::string& fin)
{
    return des_que([&] { return lire_texte(chemin).find(fin) != std::string::npos; });
}

// The exit status of `pid` once it has ended, or nothing if it is still
// there when patience runs out.
std::optional<int> fin_de(pid_t pid)
{
    int etat = 0;
    if (!des_que([&] { return waitpid(pid, &etat, WNOHANG) == pid; }))
        return std::nullopt;
    return statut_de(etat);
}

// Whether `pid` sleeps in a blocking call (its state in /proc is 'S'),
// waiting until it does or ends. Once the closing message is out, the read
// of standard input is the only call left that blocks.
bool bloque_en_lecture(pid_t pid)
{
    const auto limite = Horloge::now() + patience;
    while (Horloge::now() < limite) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string ligne;
        std::getline(stat, ligne);
        const auto parenthese = ligne.rfind(')');
        if (parenthese == std::string::npos || parenthese + 2 >= ligne.size())
            return false;
        const char etat = ligne[parenthese + 2];
        // Wine sleeps in its own calls too: there the program must also
        // still be there a moment later.
        if (etat == 'S' && cible == Cible::windows) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return kill(pid, 0) == 0 && waitpid(pid, nullptr, WNOHANG) == 0;
        }
        if (etat == 'S')
            return true;
        if (etat == 'Z' || etat == 'X' || etat == 'T' || etat == 't')
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class AttenteEntree : public testing::TestWithParam<ParametreAttente> {
protected:
    void SetUp() override { racine = nouveau_dossier(); }
    void TearDown() override { fs::remove_all(racine); }
    fs::path racine;
};

TEST_P(AttenteEntree, SeulementSiQuelquUnPeutRepondre)
{
    const Programme& p = GetParam().programme;
    const Attente& a = GetParam().attente;
    if (a.arriere && cible == Cible::windows)
        GTEST_SKIP() << "does not apply here: Windows has no job control";
    PseudoTerminal pty;
    ASSERT_FALSE(pty.esclave.empty());
    const fs::path travail = racine / "travail";
    fs::create_directory(travail);
    if (!a.sans_image)
        ecrire_fichier(travail / "ballon.BMP", image_4x2);
    // A pipe whose writer (this test) neither writes nor closes it.
    const fs::path tuyau = racine / "tuyau";
    ASSERT_EQ(mkfifo(tuyau.c_str(), 0600), 0);
    const int ecrivain = open(tuyau.c_str(), O_RDWR);
    ASSERT_GE(ecrivain, 0);

    Lancement l;
    const auto mode = [](Flux f) { return f == Flux::terminal ? "terminal" : "herite"; };
    l.arguments = {SESSION_TERMINAL_PATH, pty.esclave,     mode(a.entree),
                   mode(a.sortie),        mode(a.erreurs), a.arriere ? "arriere" : "avant"};
    for (const std::string& mot : par_le_relais({p.chemin}))
        l.arguments.push_back(mot);
    l.dossier = travail.string();
    if (a.entree == Flux::tuyau_muet)
        l.entree = tuyau.string();
    if (a.sortie == Flux::fichier)
        l.sortie = (racine / "journal.txt").string();
    l.erreurs = (racine / "stderr").string();
    const pid_t pid = demarrer(l);
    ASSERT_GT(pid, 0);

    if (a.sortie == Flux::terminal) {
        const std::string ecran = lire_jusqu_a(pty.maitre, "finir!");
        EXPECT_NE(ecran.find("finir!"), std::string::npos) << "no closing message";
        // Blanks and carriage returns aside: Wine's console draws a blank as
        // a move of the cursor.
        if (a.sans_image) {
            const std::string lignes = "erreur\nimpossible d'ouvrir ballon.BMP : No such file or directory\n"
                                       "Appuyer sur la toucher ENTREE pour finir!";
            EXPECT_NE(sans_blancs(ecran).find(sans_blancs(lignes)), std::string::npos) << ecran;
        }
    } else {
        EXPECT_TRUE(attendre_le_fichier(l.sortie, texte_de_la_cible(fin))) << "no closing message";
    }
    if (a.attend) {
        EXPECT_TRUE(bloque_en_lecture(pid)) << "ended, or never blocked, without waiting for ENTER";
        ASSERT_EQ(write(pty.maitre, "\r", 1), 1); // ENTER, as a terminal sends it
    }
    const std::optional<int> statut = fin_de(pid);
    if (!statut) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(ecrivain);
    ASSERT_TRUE(statut) << "still waiting for ENTER";
    EXPECT_EQ(*statut, a.sans_image ? 1 : 0) << lire_texte(l.erreurs);
    if (a.sortie == Flux::fichier) {
        EXPECT_EQ(lire_texte(l.sortie), texte_de_la_cible(console(78, 54)));
    }
    if (a.sans_image) {
        EXPECT_FALSE(fs::exists(travail / p.sortie));
    } else {
        EXPECT_EQ(lire_fichier(travail / p.sortie), sortie_attendue(image_4x2, p.premier));
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, AttenteEntree, testing::ValuesIn(pour_chaque_programme<ParametreAttente>(attentes)),
                         [](const testing::TestParamInfo<ParametreAttente>& info) {
                             return std::string(info.param.programme.nom) + "_" + info.param.attente.nom;
                         });
// ---- The tables themselves ---------------------------------------------------
//
// The memcheck runs and the differences of a target pick rows by name: a
// misspelt name would leave a row unchecked, or checked as it must not be,
// without a word.
TEST(Tables, NommentDesLignesQuiExistent)
{
    std::set<std::string> lignes;
    for (const Cas& c : cas)
        lignes.insert(c.nom);
    for (const Interruption& i : interruptions)
        lignes.insert(std::string("interruption_") + i.nom);
    lignes.insert("lien_sous_le_nom_du_temporaire");
    for (const std::string& nom : noms_pour_memcheck)
        EXPECT_EQ(lignes.count(nom), 1u) << "memcheck names no row " << nom;
    for (const Ecart& e : ecarts)
        EXPECT_EQ(lignes.count(e.cas), 1u) << "ecarts names no row " << e.cas;
}

} // namespace
