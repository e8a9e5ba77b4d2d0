// The real programs, run as a user runs them: each case in a fresh working
// directory, with standard input closed to the terminal, checking the console
// output byte for byte, the exit status, the output file and that nothing else
// in the directory changed.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Programme {
    const char* nom;
    const char* chemin;
    const char* sortie; // the output file's name
    int premier;        // the first byte it sets in each group
};

const Programme programmes[] = {
    {"azurpass", AZURPASS_PATH, "ballon_bleu.BMP", premier_bleu},
    {"ocrepass", OCREPASS_PATH, "ballon_jaune.BMP", premier_jaune},
};

// What stands under the input's name when it is not a file.
enum class Autre { rien, dossier, lien_en_boucle };
// What stands under the output's name before the run.
enum class Avant { rien, ancien_fichier, dossier, lien_dev_full };
// What the output must be after it.
enum class Apres { filtree, vide, comme_avant };

struct Cas {
    const char* nom;
    std::optional<Octets> entree; // the content of ballon.BMP, if it is a file
    Autre autre;                  // what else may stand under that name
    Avant avant;
    const char* console; // what precedes the closing message; null: the three usual lines
    int statut;
    bool ligne_erreur; // exactly one line on standard error, else none
    Apres apres;
    rlim_t limite_memoire; // RLIM_INFINITY: none
    std::vector<std::string> arguments;
};

const char* const fin = "Appuyer sur la toucher ENTREE pour finir!\n";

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

const Octets ancien_contenu(200, 0x77);

Octets lire_fichier(const fs::path& chemin)
{
    std::ifstream f(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void ecrire_fichier(const fs::path& chemin, const Octets& octets)
{
    std::ofstream f(chemin, std::ios::binary);
    f.write(reinterpret_cast<const char*>(octets.data()), static_cast<std::streamsize>(octets.size()));
    ASSERT_TRUE(f.good()) << chemin;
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
};

// Runs the command `arguments` in `dossier` with standard input from /dev/null,
// its two output streams captured in files beside (not inside) the directory.
Execution lancer(const std::vector<std::string>& arguments, const fs::path& dossier, rlim_t limite_memoire)
{
    const fs::path sortie = dossier.parent_path() / "stdout";
    const fs::path erreurs = dossier.parent_path() / "stderr";
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int entree = open("/dev/null", O_RDONLY);
        const int out = open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (entree < 0 || out < 0 || err < 0 || dup2(entree, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(dossier.c_str()) != 0)
            _exit(127);
        if (limite_memoire != RLIM_INFINITY) {
#ifdef SOUS_SANITIZERS
            // The sanitizer's own warning about the refused allocation goes to
            // a file beside the directory; a real error still fails the run.
            const std::string options =
                "allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(limite_memoire >> 20) +
                ":log_path=" + (dossier.parent_path() / "asan").string();
            setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
            const rlimit limite{limite_memoire, limite_memoire};
            if (setrlimit(RLIMIT_AS, &limite) != 0)
                _exit(127);
#endif
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int etat = 0;
    waitpid(pid, &etat, 0);
    const int statut = WIFEXITED(etat) ? WEXITSTATUS(etat) : 128 + WTERMSIG(etat);
    return {statut, lire_texte(sortie), lire_texte(erreurs)};
}

fs::path nouveau_dossier()
{
    std::string modele = (fs::temp_directory_path() / "ballon-test-XXXXXX").string();
    if (mkdtemp(modele.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return modele;
}

const Octets image_4x2 = image_bmp(4, 2);
constexpr rlim_t sans_limite = RLIM_INFINITY;

// clang-format off
const Cas cas[] = {
    // The normal road, and the header's fields taken literally.
    {"image_4x2", image_4x2, Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"image_1x1_avec_bourrage", image_bmp(1, 1), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"image_5x3_avec_bourrage", image_bmp(5, 3), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"arguments_ignores", image_4x2, Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {"-h", "autre.BMP"}},
    {"sortie_existante_remplacee", image_4x2, Autre::rien, Avant::ancien_fichier, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"fichier_vide", Octets{}, Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"entete_coupe", Octets{'B', 'M', 0x10, 0, 0, 0, 0x0A}, Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"fichier_plus_long_que_sa_taille", prolongee(image_4x2, 10), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"taille_C8_au_dela_du_fichier", avec_champs(image_4x2, 0xC8, 54), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"taille_de_3_Mio_au_dela_du_fichier", avec_champs(image_4x2, 3u << 20, 54), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"taille_0", avec_champs(image_4x2, 0, 54), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"debut_0", avec_champs(image_4x2, 78, 0), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"debut_apres_la_fin", avec_champs(image_4x2, 78, 1000), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"taille_FFFFFFFF", avec_champs(image_4x2, 0xFFFFFFFF, 54), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"debut_80000000", avec_champs(image_4x2, 78, 0x80000000), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    {"deux_champs_au_dela_de_2_puissance_31", avec_champs(image_4x2, 0x80000000, 0xFFFFFFF0), Autre::rien, Avant::rien, nullptr, 0, false, Apres::filtree, sans_limite, {}},
    // Failures.
    {"entree_absente", std::nullopt, Autre::rien, Avant::rien, "erreur", 1, false, Apres::vide, sans_limite, {}},
    {"entree_absente_sortie_existante", std::nullopt, Autre::rien, Avant::ancien_fichier, "erreur", 1, false, Apres::vide, sans_limite, {}},
    {"entree_lien_en_boucle", std::nullopt, Autre::lien_en_boucle, Avant::rien, "erreur", 1, true, Apres::vide, sans_limite, {}},
    {"entree_est_un_dossier", std::nullopt, Autre::dossier, Avant::rien, nullptr, 1, true, Apres::vide, sans_limite, {}},
    {"sortie_est_un_dossier", image_4x2, Autre::rien, Avant::dossier, nullptr, 1, true, Apres::comme_avant, sans_limite, {}},
    {"sortie_vers_dev_full_petite", image_4x2, Autre::rien, Avant::lien_dev_full, nullptr, 1, true, Apres::comme_avant, sans_limite, {}},
    {"sortie_vers_dev_full_grande", image_bmp(256, 256), Autre::rien, Avant::lien_dev_full, nullptr, 1, true, Apres::comme_avant, sans_limite, {}},
    {"memoire_insuffisante", avec_champs(image_4x2, 0x7FFFFFF0, 54), Autre::rien, Avant::ancien_fichier, nullptr, 1, true, Apres::comme_avant, 256u << 20, {}},
};
// clang-format on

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
        return std::string(c.console) + fin;
    const Octets entree = c.entree.value_or(Octets{});
    return console(champ(entree, 2), champ(entree, 10));
}

// Sets up the case's directory, runs the program (behind `devant`, a command
// such as valgrind, when given) and checks everything the run leaves.
void jouer(const Programme& p, const Cas& c, const fs::path& travail, const std::vector<std::string>& devant)
{
    const fs::path entree = travail / "ballon.BMP";
    const fs::path sortie = travail / p.sortie;

    if (c.entree)
        ecrire_fichier(entree, *c.entree);
    if (c.autre == Autre::dossier)
        fs::create_directory(entree);
    if (c.autre == Autre::lien_en_boucle)
        fs::create_symlink("ballon.BMP", entree);
    if (c.avant == Avant::ancien_fichier)
        ecrire_fichier(sortie, ancien_contenu);
    if (c.avant == Avant::dossier)
        fs::create_directory(sortie);
    if (c.avant == Avant::lien_dev_full) {
        if (!fs::exists("/dev/full"))
            GTEST_SKIP() << "no /dev/full here";
        fs::create_symlink("/dev/full", sortie);
    }

    std::vector<std::string> commande = devant;
    commande.emplace_back(p.chemin);
    commande.insert(commande.end(), c.arguments.begin(), c.arguments.end());
    const Execution e = lancer(commande, travail, c.limite_memoire);

    EXPECT_EQ(e.statut, c.statut);
    EXPECT_EQ(e.sortie, attendu_console(c));
    if (c.ligne_erreur) {
        EXPECT_EQ(std::count(e.erreurs.begin(), e.erreurs.end(), '\n'), 1) << e.erreurs;
        EXPECT_EQ(e.erreurs.back(), '\n') << e.erreurs;
    } else {
        EXPECT_EQ(e.erreurs, "");
    }

    std::set<std::string> restants{p.sortie};
    if (c.entree || c.autre != Autre::rien)
        restants.insert("ballon.BMP");
    if (c.apres == Apres::comme_avant && c.avant == Avant::rien)
        restants.erase(p.sortie);
    EXPECT_EQ(contenu_du_dossier(travail), restants);
    if (c.entree) {
        EXPECT_EQ(lire_fichier(entree), *c.entree) << "the input was changed";
    }

    switch (c.apres) {
    case Apres::filtree:
        EXPECT_EQ(lire_fichier(sortie), sortie_attendue(*c.entree, p.premier));
        break;
    case Apres::vide:
        EXPECT_TRUE(fs::is_regular_file(sortie));
        EXPECT_EQ(fs::file_size(sortie), 0u);
        break;
    case Apres::comme_avant:
        if (c.avant == Avant::ancien_fichier) {
            EXPECT_EQ(lire_fichier(sortie), ancien_contenu);
        } else if (c.avant == Avant::dossier) {
            EXPECT_TRUE(fs::is_directory(sortie) && fs::is_empty(sortie));
        } else if (c.avant == Avant::lien_dev_full) {
            EXPECT_EQ(fs::read_symlink(sortie), "/dev/full");
        }
        break;
    }
}

TEST_P(Programmes, CommeUnUtilisateur)
{
    jouer(GetParam().programme, GetParam().cas, travail, {});
}

std::vector<Parametre> tous_les_cas()
{
    std::vector<Parametre> parametres;
    for (const Programme& p : programmes)
        for (const Cas& c : cas)
            parametres.push_back({p, c});
    return parametres;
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
    jouer(GetParam().programme, GetParam().cas, travail,
          {VALGRIND_PATH, "-q", "--error-exitcode=99", "--leak-check=full", "--errors-for-leak-kinds=all"});
#else
    GTEST_SKIP() << "valgrind is not here, or the programs are built with sanitizers";
#endif
}

std::vector<Parametre> cas_pour_memcheck()
{
    const std::set<std::string> noms{"image_4x2", "entree_absente", "taille_C8_au_dela_du_fichier",
                                     "sortie_vers_dev_full_grande"};
    std::vector<Parametre> parametres;
    for (const Parametre& p : tous_les_cas())
        if (noms.count(p.cas.nom))
            parametres.push_back(p);
    return parametres;
}

INSTANTIATE_TEST_SUITE_P(Cas, Memcheck, testing::ValuesIn(cas_pour_memcheck()), nom_du_cas);

void PrintTo(const Programme& p, std::ostream* os)
{
    *os << p.nom;
}

// Started with a terminal as standard input, a program waits after its closing
// message until a line is typed.
class AttenteEntree : public testing::TestWithParam<Programme> {};

TEST_P(AttenteEntree, SeulementDevantUnTerminal)
{
    const int maitre = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(maitre, 0);
    ASSERT_EQ(grantpt(maitre), 0);
    ASSERT_EQ(unlockpt(maitre), 0);
    const std::string esclave = ptsname(maitre);
    const fs::path dossier = nouveau_dossier();
    ecrire_fichier(dossier / "ballon.BMP", image_bmp(4, 2));

    const pid_t pid = fork();
    if (pid == 0) {
        const int terminal = open(esclave.c_str(), O_RDWR);
        const int nul = open("/dev/null", O_WRONLY);
        if (terminal < 0 || nul < 0 || dup2(terminal, 0) < 0 || dup2(nul, 1) < 0 || chdir(dossier.c_str()) != 0)
            _exit(127);
        execl(GetParam().chemin, GetParam().chemin, static_cast<char*>(nullptr));
        _exit(127);
    }
    // A program that does not wait has long finished by then.
    usleep(300 * 1000);
    int etat = 0;
    EXPECT_EQ(waitpid(pid, &etat, WNOHANG), 0) << "ended without waiting for ENTER";
    ASSERT_EQ(write(maitre, "\n", 1), 1);
    waitpid(pid, &etat, 0);
    EXPECT_TRUE(WIFEXITED(etat) && WEXITSTATUS(etat) == 0);
    close(maitre);
    fs::remove_all(dossier);
}

INSTANTIATE_TEST_SUITE_P(Terminal, AttenteEntree, testing::ValuesIn(programmes),
                         [](const testing::TestParamInfo<Programme>& info) { return std::string(info.param.nom); });
} // namespace
