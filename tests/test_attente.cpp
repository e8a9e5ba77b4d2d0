// The wait for ENTER after the closing message, on a pseudo-terminal of its
// own: only when someone can see the prompt and answer it.
#include "harnais.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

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

using ParametreAttente = AvecProgramme<Attente>;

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

class AttenteEntree : public DansUnDossier<ParametreAttente> {};

TEST_P(AttenteEntree, SeulementSiQuelquUnPeutRepondre)
{
    const Programme& p = GetParam().programme;
    const Attente& a = GetParam().ligne;
    SAUTER_SI_SANS_OBJET(a.nom);
    PseudoTerminal pty;
    ASSERT_FALSE(pty.esclave.empty());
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
            const std::string lignes = "erreur\n" +
                                       du_programme(p, "impossible d'ouvrir ballon.BMP : No such file or directory\n") +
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
        EXPECT_EQ(lire_fichier(travail / p.sortie), sortie_attendue(image_4x2, p.premier, p.second));
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, AttenteEntree, testing::ValuesIn(pour_chaque_programme(attentes)),
                         nom_du_parametre<Attente>);
} // namespace

std::set<std::string> lignes_d_attente()
{
    std::set<std::string> noms;
    for (const Attente& a : attentes)
        noms.insert(a.nom);
    return noms;
}
