// The build of each program with the fault injector: every failure point of
// a run in turn, a power cut at every point, the temporary against other
// users, and the signals that interrupt a run.
#include "harnais.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

void PrintTo(const Programme& p, std::ostream* os)
{
    *os << p.nom;
}

namespace {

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

// A test of a program's build with the fault injector, on one picture;
// skipped where there is none.
class AvecPannes : public testing::TestWithParam<Enumeration> {
protected:
    void SetUp() override
    {
        if (p.pannes == nullptr)
            GTEST_SKIP() << "no build with the fault injector here";
    }
    const Programme& p = GetParam().programme;
    const Octets& image = GetParam().octets;
};

class PointsDePanne : public AvecPannes {};

TEST_P(PointsDePanne, ChacunEchoueAProposOuPasse)
{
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

// Starts `l`, a build with the fault injector, with its first write held until
// `marque` is removed, and waits for the write to be held. Returns the
// process, or -1 when it did not start; `retenue` says whether the write was
// held before patience ran out.
pid_t demarrer_retenu(Lancement l, const fs::path& marque, bool& retenue)
{
    l.environnement.push_back("RETENIR=" + marque.string());
    const pid_t pid = demarrer(l);
    retenue = pid > 0 && des_que([&] { return fs::exists(marque); });
    return pid;
}

class Temporaire : public DansUnDossier<Programme> {
protected:
    void SetUp() override
    {
        DansUnDossier::SetUp();
        ecrire_fichier(travail / "ballon.BMP", image_4x2);
    }
};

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
    l.environnement = {"JOURNAL=" + journal.string()};
    bool en_ecriture = false;
    const pid_t pid = demarrer_retenu(l, retenu, en_ecriture);
    ASSERT_GT(pid, 0);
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
    arguments.reserve(mots.size() + 1);
    for (std::string& mot : mots)
        arguments.push_back(mot.data());
    arguments.push_back(nullptr);
    const std::string sortie = (racine / "stdout").string(), erreurs = (racine / "stderr").string();
    const pid_t pid = fork();
    if (pid == 0) { // only async-signal-safe calls from here to exec
        const int entree = open("/dev/null", O_RDONLY);
        const int vers_sortie = open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int vers_erreurs = open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(travail.c_str()) != 0 || entree < 0 || vers_sortie < 0 || vers_erreurs < 0 || dup2(entree, 0) < 0 ||
            dup2(vers_sortie, 1) < 0 || dup2(vers_erreurs, 2) < 0)
            _exit(126);
        kill(getpid(), SIGSTOP); // until this test sends SIGCONT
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

class CoupuresDeCourant : public AvecPannes {};

TEST_P(CoupuresDeCourant, LaissentLAncienneSortieOuLaNouvelle)
{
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
    const std::vector<Appel> appels = journal_d_une_execution(p, image, false);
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

class Interruptions : public DansUnDossier<ParametreInterruption> {};

TEST_P(Interruptions, EnleventLeTemporaireEtFinissentParLeSignal)
{
    const Programme& p = GetParam().programme;
    const Interruption& i = GetParam().interruption;
    const Ecart* ecart = ecart_de(std::string("interruption_") + i.nom);
    if (ecart != nullptr && ecart->sans_objet)
        GTEST_SKIP() << "does not apply here: " << ecart->pourquoi;
    if (p.pannes == nullptr)
        GTEST_SKIP() << "no build with the fault injector here";
    const fs::path retenu = racine / "retenu";
    ecrire_fichier(travail / "ballon.BMP", image_256x256);
    ecrire_fichier(travail / p.sortie, ancien_contenu);

    Lancement l;
    l.arguments = {"prlimit", "--core=0", "--"}; // SIGQUIT's core would be a file left behind
    for (const std::string& mot : par_le_relais({p.pannes}))
        l.arguments.push_back(mot);
    l.dossier = travail.string();
    l.sortie = (racine / "stdout").string();
    l.erreurs = (racine / "stderr").string();
    bool en_ecriture = false;
    const pid_t pid = demarrer_retenu(l, retenu, en_ecriture);
    ASSERT_GT(pid, 0);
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

} // namespace

std::set<std::string> autres_lignes_nommees()
{
    std::set<std::string> noms{"lien_sous_le_nom_du_temporaire"};
    for (const Interruption& i : interruptions)
        noms.insert(std::string("interruption_") + i.nom);
    return noms;
}
