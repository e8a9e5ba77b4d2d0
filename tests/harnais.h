// What the tests of the real programs share: the programs of the target
// under test and how to start them, the console lines they print, the files
// of a run's folder, and the table of where a target differs.
#ifndef HARNAIS_H
#define HARNAIS_H

#include "fichiers.h"
#include "fixtures.h"
#include "lanceur.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// A program under test: what it must do, and where it is.
struct Programme {
    std::string nom;
    std::string sortie;          // the output file's name
    int premier = 0, second = 0; // the two bytes it must set in each group
    std::string chemin;          // the program
    std::string pannes;          // its build with the fault injector, or empty where there is none
};

// Where the programs under test run. By default, the programs of this build,
// here. A cross build runs this same harness on the build machine against
// its own programs, started through a runner, and says so in the environment:
//   CIBLE        windows, or emulateur (another Linux machine under qemu-user)
//   RELAIS       the runner's words, separated by blanks ("wine", "qemu-s390x -L /usr/s390x-linux-gnu")
//   AZURPASS, AZURPASS_PANNES...   each program, by its name in capitals, and its build with the
//                                  fault injector (none: no fault injector)
// (Not `linux`: GNU modes of the compilers define it as a macro.)
enum class Cible { natif, windows, emulateur };

inline const char* variable(const char* nom, const char* defaut)
{
    const char* valeur = std::getenv(nom);
    return valeur != nullptr ? valeur : defaut;
}

inline Cible lire_cible()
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

inline const Cible cible = lire_cible();

inline std::vector<std::string> lire_relais()
{
    std::vector<std::string> mots;
    std::istringstream texte(variable("RELAIS", ""));
    for (std::string mot; texte >> mot;)
        mots.push_back(mot);
    return mots;
}

inline const std::vector<std::string> relais = lire_relais();

// A program of the target: for another target, the environment must name
// it, lest this machine's own program be tested in its place.
inline std::string programme_de_la_cible(const std::string& nom, const std::string& defaut)
{
    if (cible == Cible::natif)
        return variable(nom.c_str(), defaut.c_str());
    const char* chemin = std::getenv(nom.c_str());
    if (chemin == nullptr)
        throw std::runtime_error(nom + " must name the program built for the target");
    return chemin;
}

// A program's fault-injecting build, when this target has one.
inline const char* pannes(const std::string& nom, const char* defaut)
{
    if (cible == Cible::natif)
        return variable(nom.c_str(), defaut);
    return std::getenv(nom.c_str());
}

// Where this build put a program's fault-injecting build, if it made one.
inline std::string pannes_de_cette_construction(const std::string& nom)
{
#ifdef DOSSIER_DES_PANNES
    return std::string(DOSSIER_DES_PANNES) + "/" + nom + "_pannes";
#else
    static_cast<void>(nom);
    return {};
#endif
}

// The programs and what each must do, from the tests' own table
// (programmes_attendus.txt), each with where it is found.
inline std::vector<Programme> trouver_les_programmes()
{
    std::ifstream table(TABLE_DES_ATTENDUS);
    if (!table)
        throw std::runtime_error(std::string("cannot read ") + TABLE_DES_ATTENDUS);
    std::vector<Programme> trouves;
    for (std::string ligne; std::getline(table, ligne);) {
        std::istringstream champs(ligne);
        Programme p;
        char virgule = 0;
        if (ligne.empty() || ligne[0] == '#' || !(champs >> p.nom))
            continue;
        if (!(champs >> p.sortie >> p.premier >> virgule >> p.second) || virgule != ',')
            throw std::runtime_error(std::string(TABLE_DES_ATTENDUS) + ": cannot read \"" + ligne + "\"");
        std::string variable_du_nom = p.nom;
        for (char& c : variable_du_nom)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        p.chemin = programme_de_la_cible(variable_du_nom, std::string(DOSSIER_DES_PROGRAMMES) + "/" + p.nom);
        const std::string pannes_ici = pannes_de_cette_construction(p.nom);
        const char* trouvee = pannes(variable_du_nom + "_PANNES", pannes_ici.empty() ? nullptr : pannes_ici.c_str());
        if (trouvee != nullptr)
            p.pannes = trouvee;
        trouves.push_back(p);
    }
    return trouves;
}

inline const std::vector<Programme> programmes = trouver_les_programmes();

// A test's parameter: a program and a row of a table, which has a `nom`.
template <class Ligne> struct AvecProgramme {
    Programme programme;
    Ligne ligne;
};

template <class Ligne> void PrintTo(const AvecProgramme<Ligne>& p, std::ostream* os)
{
    *os << p.programme.nom << " " << p.ligne.nom;
}

// Each row of a table, with each program.
template <class Ligne, std::size_t N> std::vector<AvecProgramme<Ligne>> pour_chaque_programme(const Ligne (&lignes)[N])
{
    std::vector<AvecProgramme<Ligne>> parametres;
    for (const Programme& p : programmes)
        for (const Ligne& l : lignes)
            parametres.push_back({p, l});
    return parametres;
}

// The test's name: the program's, then the row's.
template <class Ligne> std::string nom_du_parametre(const testing::TestParamInfo<AvecProgramme<Ligne>>& info)
{
    return std::string(info.param.programme.nom) + "_" + info.param.ligne.nom;
}

// `texte` with each `c` replaced by `par`.
inline std::string remplacer_chaque(const std::string& texte, char c, const std::string& par)
{
    std::string resultat;
    for (const char lu : texte)
        resultat += lu == c ? par : std::string(1, lu);
    return resultat;
}

// The lines `lignes` as `p` writes them on standard error: each after the
// program's name.
inline std::string du_programme(const Programme& p, const std::string& lignes)
{
    std::string resultat;
    std::size_t debut = 0;
    while (debut < lignes.size()) {
        const std::size_t fin_de_ligne = lignes.find('\n', debut);
        const std::size_t suivante = fin_de_ligne == std::string::npos ? lignes.size() : fin_de_ligne + 1;
        resultat += std::string(p.nom) + " : " + lignes.substr(debut, suivante - debut);
        debut = suivante;
    }
    return resultat;
}

// Windows writes its console and standard error as text: each line ends in CR LF.
inline std::string texte_de_la_cible(const std::string& lignes)
{
    return cible == Cible::windows ? remplacer_chaque(lignes, '\n', "\r\n") : lignes;
}

// What the output must be after it: the filtered picture, or what stood
// there before, perhaps with the temporary beside it when it could not be removed.
enum class Apres { filtree, comme_avant, temporaire_laisse };
inline const char* const fin = "Appuyer sur la toucher ENTREE pour finir!\n";
inline const char* const erreur_puis_fin = "erreurAppuyer sur la toucher ENTREE pour finir!\n";

inline std::string console(std::int64_t taille, std::int64_t debut)
{
    return "fichier ouvert :ballon.BMP\nTaille du fichier = " + std::to_string(taille) +
           "\nDebut de l'image = " + std::to_string(debut) + "\n" + fin;
}
inline const Octets ancien_contenu(200, 0x77);

inline Octets lire_fichier(const fs::path& chemin)
{
    std::ifstream f(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

inline void ecrire_fichier(const fs::path& chemin, const Octets& octets)
{
    ASSERT_TRUE(ecrire_octets(chemin, octets)) << chemin;
}

inline std::string lire_texte(const fs::path& chemin)
{
    const Octets octets = lire_fichier(chemin);
    return {octets.begin(), octets.end()};
}

inline std::set<std::string> contenu_du_dossier(const fs::path& dossier)
{
    std::set<std::string> noms;
    for (const auto& entree : fs::directory_iterator(dossier))
        noms.insert(entree.path().filename().string());
    return noms;
}

// The temporaries of `sortie` in `dossier`: its name, a dot, eight random
// letters (a to z, 2 to 7) and ".tmp".
inline std::vector<std::string> temporaires(const fs::path& dossier, const std::string& sortie)
{
    std::vector<std::string> trouves;
    for (const std::string& nom : contenu_du_dossier(dossier)) {
        const std::string debut = sortie + ".";
        if (nom.size() != debut.size() + 12 || nom.compare(0, debut.size(), debut) != 0 ||
            nom.compare(nom.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string lettres = nom.substr(debut.size(), 8);
        if (lettres.find_first_not_of("abcdefghijklmnopqrstuvwxyz234567") == std::string::npos)
            trouves.push_back(nom);
    }
    return trouves;
}

struct Execution {
    int statut; // the exit status, or 128 + the signal that ended it
    std::string sortie;
    std::string erreurs;
    pid_t pid;
};

// Whether Wine refused to start the program at all: its server was leaving
// (Debian's leaves the moment its last client does) as the program asked it
// for a connection. Nothing of the program ran, so it is started again.
inline bool wine_n_a_pas_demarre(const Execution& e)
{
    return cible == Cible::windows && e.sortie.empty() && e.erreurs.rfind("wine client error:", 0) == 0;
}

// Runs `arguments` in `dossier` with standard input from /dev/null, its two
// output streams captured in files beside (not inside) the directory.
inline Execution executer(const std::vector<std::string>& arguments, const fs::path& dossier,
                          const std::vector<std::string>& environnement = {})
{
    Lancement l;
    l.arguments = arguments;
    l.dossier = dossier.string();
    l.sortie = (dossier.parent_path() / "stdout").string();
    l.erreurs = (dossier.parent_path() / "stderr").string();
    l.environnement = environnement;
    Execution e{};
    for (int essai = 0; essai < 3; ++essai) {
        const pid_t pid = demarrer(l);
        const int statut = pid < 0 ? 127 : attendre(pid);
        e = {statut, lire_texte(l.sortie), lire_texte(l.erreurs), pid};
        if (!wine_n_a_pas_demarre(e))
            break;
    }
    return e;
}

// Whether the user `uid`, in the group `gid` alone, may open `chemin` for
// reading, whatever the folders above it (a test's private one) say: a child
// process holds it open as itself, becomes them and opens it again through
// /proc. 2 when the child could not become them.
inline int lisible_par(const fs::path& chemin, uid_t uid, gid_t gid)
{
    const int tenu = open(chemin.c_str(), O_PATH | O_CLOEXEC);
    if (tenu < 0)
        return 2;
    const std::string par_proc = "/proc/self/fd/" + std::to_string(tenu);
    const pid_t pid = fork();
    if (pid == 0) {
        // A process that changed its user may not look at its own /proc
        // entries until it says it may be looked at again.
        if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || prctl(PR_SET_DUMPABLE, 1) != 0)
            _exit(2);
        const int fd = open(par_proc.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        _exit(fd >= 0 ? 0 : errno == EACCES ? 1 : 2);
    }
    close(tenu);
    int statut = 0;
    if (pid < 0 || waitpid(pid, &statut, 0) != pid || !WIFEXITED(statut))
        return 2;
    return WEXITSTATUS(statut) == 0 ? 1 : WEXITSTATUS(statut) == 1 ? 0 : 2;
}

// The group of `chemin`, or -1 when it cannot be looked at.
inline gid_t groupe_de(const fs::path& chemin)
{
    struct stat etat {};
    return stat(chemin.c_str(), &etat) == 0 ? etat.st_gid : static_cast<gid_t>(-1);
}

// The user nobody, whose files the rows about other users' files need.
inline const passwd* nobody()
{
    static const passwd* const utilisateur = getpwnam("nobody");
    return utilisateur;
}

// An access ACL as Linux stores it in an extended attribute: its version,
// then each entry's tag, permission bits and user or group.
inline constexpr std::uint32_t sans_id = 0xFFFFFFFF;
inline Octets acl_posix(std::initializer_list<std::array<std::uint32_t, 3>> entrees)
{
    Octets octets;
    const auto ajouter = [&octets](std::uint32_t valeur, int taille) {
        for (int i = 0; i < taille; ++i)
            octets.push_back(static_cast<unsigned char>(valeur >> (8 * i)));
    };
    ajouter(2, 4);
    for (const auto& e : entrees) {
        ajouter(e[0], 2);
        ajouter(e[1], 2);
        ajouter(e[2], 4);
    }
    return octets;
}

inline fs::path nouveau_dossier()
{
    return ::nouveau_dossier("ballon-test-");
}

inline const Octets image_4x2 = image_bmp(4, 2);
inline const Octets image_256x256 = image_bmp(256, 256); // large enough for stdio to split its transfers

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
    unsigned droits = 0;        // the output's permission bits there, where they are not the row's; 0: the row's
};

// 0xC000013A, as a Linux exit status.
constexpr int fin_par_ctrl_c_sous_wine = 0x3A;

inline const char* const permissions_posix =
    "Windows keeps no permission bits but read-only, nor owners, umask or shared folders with write-only access";

inline const char* const qemu_et_le_core =
    "qemu-user says on standard error that the program it ran dumped core (under a core limit of 0)";

inline const Ecart ecarts[] = {
    {Cible::windows, "injecteur_posix",
     "the fault injector's Windows half fails and notes calls, but holds none, plants no name and makes no fault; "
     "signals, a rename refused by the file system and a folder's sync are POSIX's",
     true},
    {Cible::windows, "terminal_en_arriere_plan", "Windows has no job control", true},
    {Cible::windows, "entree_fifo", "a FIFO is POSIX's", true},
    {Cible::windows, "png_renomme_dans_une_fifo", "a FIFO is POSIX's", true},
    {Cible::windows, "inconnu_dans_une_fifo", "a FIFO is POSIX's", true},
    {Cible::windows, "inconnu_dans_une_fifo_sous_une_limite_de_memoire", "a FIFO is POSIX's", true},
    {Cible::windows, "texte_de_6_octets_dans_une_fifo", "a FIFO is POSIX's", true},
    {Cible::windows, "inconnu_sous_une_limite_de_memoire",
     "there is no address-space limit (RLIMIT_AS) for a Windows process", true},
    {Cible::windows, "gif_renomme_dans_une_fifo_sous_une_limite_de_memoire", "a FIFO is POSIX's", true},
    {Cible::windows, "dossier_en_ecriture_seule", permissions_posix, true},
    // Shown rather than skipped, so that a change in what Wine does is seen.
    {Cible::windows, "entree_en_0600",
     "Wine keeps no access list it is given: it makes the host's mode bits of it, 0775 for the output's, whatever "
     "the input's bits (the Linux programs keep them)",
     false, nullptr, 0, "", Apres::filtree, nullptr, 0775},
    {Cible::windows, "premiere_sortie_umask_022", permissions_posix, true},
    {Cible::windows, "premiere_sortie_umask_077", permissions_posix, true},
    {Cible::windows, "sortie_d_un_autre_proprietaire", permissions_posix, true},
    {Cible::windows, "lien_vers_un_fichier_prive", permissions_posix, true},
    {Cible::windows, "acl_de_l_entree", "POSIX ACLs are Linux's", true},
    {Cible::windows, "acl_par_defaut_du_dossier", "POSIX ACLs are Linux's", true},
    {Cible::windows, "acl_sans_systeme_pour_elles", "POSIX ACLs are Linux's", true},
    {Cible::windows, "acl_refusant_un_utilisateur_sans_systeme_pour_elles", "POSIX ACLs are Linux's", true},
    {Cible::windows, "groupe_de_l_entree_refuse_a_la_sortie", permissions_posix, true},
    {Cible::windows, "dossier_non_synchronise", "Windows has no call that puts a folder's entries on disk", true},
    {Cible::windows, "dossier_d_un_autre_groupe", permissions_posix, true},
    {Cible::windows, "entree_refusee_a_son_groupe", permissions_posix, true},
    {Cible::windows, "acl_refusant_le_groupe_du_dossier", "POSIX ACLs are Linux's", true},
    {Cible::windows, "acl_refusant_son_groupe_refuse_a_la_sortie", "POSIX ACLs are Linux's", true},
    {Cible::windows, "groupe_de_l_entree_en_0640_refuse_a_la_sortie", permissions_posix, true},
    {Cible::windows, "entree_en_minuscules", "file names do not depend on case: ballon.bmp is the input", false,
     nullptr, 0, "", Apres::filtree, &image_4x2},
    {Cible::windows, "entree_est_un_dossier", "opening a directory fails at the open, as access denied", false,
     erreur_puis_fin, 1, "impossible d'ouvrir ballon.BMP : Permission denied\n"},
    {Cible::windows, "sortie_est_un_dossier",
     "a directory under the output's name refuses the replacement as access denied", false, nullptr, 1,
     "impossible de remplacer @ : Permission denied\n"},
    {Cible::windows, "entree_lien_en_boucle", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_symbolique_vers_l_entree", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_plante_dans_un_dossier_partage", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_a_soi_dans_un_dossier_partage", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_plante_dans_un_dossier_ouvert", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_plante_dans_un_dossier_d_equipe", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_a_soi_dans_un_dossier_ouvert", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_a_soi_dans_un_dossier_d_equipe", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_du_proprietaire_d_un_dossier_ouvert", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_a_soi_vers_un_lien_plante", "symbolic links are POSIX's", true},
    {Cible::windows, "lien_vers_dev_full", "/dev/full and symbolic links are POSIX's", true},
    {Cible::windows, "option_aide_sur_dev_full", "/dev/full is POSIX's", true},
    {Cible::windows, "lien_sous_le_nom_du_temporaire", "symbolic links are POSIX's", true},
    {Cible::windows, "permissions_de_la_sortie_gardees",
     "Windows keeps no permission bits but read-only, and Wine run as root replaces a read-only file all the same",
     true},
    {Cible::windows, "memoire_insuffisante", "there is no address-space limit (RLIMIT_AS) for a Windows process", true},
    {Cible::windows, "gif_renomme_sous_une_limite_de_memoire",
     "there is no address-space limit (RLIMIT_AS) for a Windows process", true},
    {Cible::windows, "limite_de_taille_de_fichier", "there is no file-size limit (RLIMIT_FSIZE) for a Windows process",
     true},
    {Cible::windows, "limites_de_memoire_et_de_taille",
     "there are no address-space and file-size limits (RLIMIT_AS, RLIMIT_FSIZE) for a Windows process", true},
    {Cible::windows, "ctrl_c_pendant_l_ecriture",
     "Wine makes SIGINT a Ctrl-C event, and a process ended by Ctrl-C exits with STATUS_CONTROL_C_EXIT, of which Linux "
     "keeps the last byte",
     false, nullptr, fin_par_ctrl_c_sous_wine},
    {Cible::emulateur, "interruption_sigrtmin",
     "qemu-user keeps the host's first real-time signal for itself: sent from here, it never reaches the program",
     true},
    {Cible::emulateur, "interruption_sigquit", qemu_et_le_core, false, nullptr, 128 + SIGQUIT,
     "qemu: uncaught target signal 3 (Quit) - core dumped\n"},
    {Cible::emulateur, "interruption_sigsegv", qemu_et_le_core, false, nullptr, 128 + SIGSEGV,
     "qemu: uncaught target signal 11 (Segmentation fault) - core dumped\n"},
    {Cible::emulateur, "interruption_sigabrt", qemu_et_le_core, false, nullptr, 128 + SIGABRT,
     "qemu: uncaught target signal 6 (Aborted) - core dumped\n"},
    {Cible::emulateur, "interruption_sigbus", qemu_et_le_core, false, nullptr, 128 + SIGBUS,
     "qemu: uncaught target signal 7 (Bus error) - core dumped\n"},
    {Cible::emulateur, "interruption_sigtrap", qemu_et_le_core, false, nullptr, 128 + SIGTRAP,
     "qemu: uncaught target signal 5 (Trace/breakpoint trap) - core dumped\n"},
    {Cible::emulateur, "interruption_sigill", qemu_et_le_core, false, nullptr, 128 + SIGILL,
     "qemu: uncaught target signal 4 (Illegal instruction) - core dumped\n"},
    {Cible::emulateur, "interruption_sigfpe", qemu_et_le_core, false, nullptr, 128 + SIGFPE,
     "qemu: uncaught target signal 8 (Floating point exception) - core dumped\n"},
};

inline const Ecart* ecart_de(const std::string& nom)
{
    for (const Ecart& e : ecarts)
        if (e.cible == cible && nom == e.cas)
            return &e;
    return nullptr;
}

inline const Ecart* sans_objet_ici(const std::string& nom)
{
    const Ecart* e = ecart_de(nom);
    return e != nullptr && e->sans_objet ? e : nullptr;
}

// Ends the running test, as skipped, when `ecarts` says that its row `nom`
// does not apply to this target. No other test is ever skipped: what this
// machine's own build lacks is a failure, and so is a skip on another
// target that the table does not name.
#define SAUTER_SI_SANS_OBJET(nom)                                                                                      \
    do {                                                                                                               \
        if (const Ecart* ecart_sans_objet = sans_objet_ici(nom))                                                       \
            GTEST_SKIP() << "does not apply here: " << ecart_sans_objet->pourquoi;                                     \
    } while (false)

// Ends the running test unless `p` has a build with the fault injector:
// skipped where `ecarts` says the target has none, failed anywhere else.
#define EXIGER_L_INJECTEUR(p)                                                                                          \
    do {                                                                                                               \
        if ((p).pannes.empty()) {                                                                                      \
            SAUTER_SI_SANS_OBJET("injecteur");                                                                         \
            FAIL() << "no build with the fault injector for " << (p).nom << " here";                                   \
        }                                                                                                              \
    } while (false)

// The same, for a test of what only the injector's POSIX half does: a call
// held, a name planted, a fault, or a power cut's losses.
#define EXIGER_L_INJECTEUR_POSIX(p)                                                                                    \
    do {                                                                                                               \
        EXIGER_L_INJECTEUR(p);                                                                                         \
        SAUTER_SI_SANS_OBJET("injecteur_posix");                                                                       \
    } while (false)

// The command `mots` started through the target's runner.
inline std::vector<std::string> par_le_relais(const std::vector<std::string>& mots)
{
    std::vector<std::string> complete = relais;
    complete.insert(complete.end(), mots.begin(), mots.end());
    return complete;
}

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

// A test that runs in a fresh folder of its own: `travail`, the working
// directory, inside `racine`, which also takes what must not be in it (the
// captured streams, the injector's journal).
template <class Parametre> class DansUnDossier : public testing::TestWithParam<Parametre> {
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

// The rows of the other tables that `ecarts` may name, besides the
// end-to-end table's: those of the runs with the fault injector (and the
// name "injecteur" for them all), and those of the wait for ENTER.
std::set<std::string> lignes_de_pannes();
std::set<std::string> lignes_d_attente();

#endif
