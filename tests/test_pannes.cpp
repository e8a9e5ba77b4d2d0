// The build of each program with the fault injector: every failure point of
// a run in turn, a power cut at every point, the temporary against other
// users, and the signals that interrupt a run.
#include "effets.h"
#include "harnais.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

void PrintTo(const Programme& p, std::ostream* os)
{
    *os << p.nom;
}

namespace {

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

// A picture a run is made on, with or without an earlier output beside it.
struct Image {
    const char* nom;
    Octets octets;
    bool ancienne; // an earlier output stands under the output's name
};

const Image images[] = {
    {"petite", image_4x2, true},
    {"grande", image_256x256, true},
    {"petite_premiere", image_4x2, false},
    {"grande_premiere", image_256x256, false},
};

// What one run of the build with the fault injector leaves.
struct Restes {
    Execution execution;
    std::set<std::string> noms;
    Octets entree;
    std::optional<Octets> sortie; // nothing when no file stands under the output's name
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
    if (fs::is_regular_file(fs::symlink_status(travail / p.sortie)))
        r.sortie = lire_fichier(travail / p.sortie);
    fs::remove_all(racine);
    return r;
}

fs::path chemin_de_journal(const Programme& p)
{
    return fs::temp_directory_path() / ("ballon-journal-" + std::to_string(getpid()) + "-" + p.nom);
}

// The operations of a normal run of `p`'s build with the fault injector.
std::vector<Appel> journal_d_une_execution(const Programme& p, const Octets& image, bool ancienne,
                                           const std::vector<std::string>& environnement = {})
{
    const fs::path journal = chemin_de_journal(p);
    fs::remove(journal);
    std::vector<std::string> variables = environnement;
    variables.push_back("JOURNAL=" + journal.string());
    const Restes normale = jouer_avec_pannes(p, image, ancienne, variables);
    EXPECT_EQ(normale.execution.statut, 0) << normale.execution.erreurs;
    std::vector<Appel> appels = lire_journal(journal);
    fs::remove(journal);
    return appels;
}

using AvecUneImage = AvecProgramme<Image>;

// A test of a program's build with the fault injector, on one picture.
class AvecPannes : public testing::TestWithParam<AvecUneImage> {
protected:
    const Programme& p = GetParam().programme;
    const Octets& image = GetParam().ligne.octets;
    const bool ancienne = GetParam().ligne.ancienne;
};

// ---- Every failure point of a run --------------------------------------------
//
// A normal run of the build with the fault injector first records the file
// operations it makes; then, for each of them and each way it can go wrong,
// one run fails exactly there. Each must end as the point calls for: the
// error named on one line and everything left as it was, or, for a short
// transfer that stdio carries on from and for the calls whose failure costs
// nothing (a look at a file, the input's close, the close of a second
// descriptor once its file is closed or synced, the close of the folder once
// synced), a normal run; after the rename, the new output stays in place.

// What each operation can be made to do wrong. A short write is not among
// them: glibc's stdio retries the rest itself on a real file, and takes a
// short count from a cookie stream as an error, so no program ever sees one.
// A sync can also be refused as unsupported, as some file systems do, and a
// folder's open refused, as a folder one may not read does. An ACL may be
// unsupported by the file system.
std::vector<std::string> effets(const std::string& operation)
{
    if (operation == "ecrire")
        return {"EIO", "ENOSPC"};
    // On Windows no stream of the injector's own sits under stdio to move
    // fewer bytes than asked.
    if (operation == "lire")
        return cible == Cible::windows ? std::vector<std::string>{"EIO"} : std::vector<std::string>{"EIO", "court"};
    if (operation == "synchroniser")
        return {"EIO", "EINVAL"};
    if (operation == "ouvrir")
        return {"EIO", "EACCES"};
    if (operation == "acl")
        return {"EIO", "ENOTSUP"};
    return {"EIO"};
}

struct Issue {
    std::string console, erreurs;
    int statut;
    bool nouvelle; // the output holds the new picture; otherwise what stood there before
};

// How a run must end when `appel`, the `rang`-th of its kind and the
// `rang_du_fichier`-th of its kind on its file, fails with `effet`.
Issue issue_attendue(const Appel& appel, int rang, int rang_du_fichier, const std::string& effet, const Octets& image,
                     const char* sortie)
{
    const std::string normale = console(champ(image, 2), champ(image, 10));
    const bool dossier = appel.fichier == ".";
    const bool temporaire = appel.fichier.compare(0, std::strlen(sortie) + 1, std::string(sortie) + ".") == 0;
    const bool sans_consequence = effet == "court" || appel.operation == "examiner" ||
                                  (appel.operation == "fermer" && !(temporaire && rang_du_fichier == 1)) ||
                                  (dossier && effet == "EINVAL") ||
                                  // the input's ACL lends no reader when unread; a file system may keep none
                                  (appel.operation == "acl" && (!temporaire || effet == "ENOTSUP"));
    if (sans_consequence)
        return {normale, "", 0, true};
    const std::string cause = std::strerror(errno_de(effet));
    const std::string sur_sortie = std::string(sortie) + " : " + cause + "\n";
    if (dossier && effet == "EACCES")
        return {normale, "attention : impossible de synchroniser le dossier de " + sur_sortie, 0, true};
    if (dossier) // the open or the sync of the folder, after the rename
        return {normale, "erreur de synchronisation du dossier de " + sur_sortie, 1, true};
    if (appel.operation == "ouvrir")
        return {erreur_puis_fin, "impossible d'ouvrir ballon.BMP : " + cause + "\n", 1, false};
    if (appel.operation == "lire") {
        // A failed first read leaves the header as zeros.
        return {rang == 1 ? console(0, 0) : normale, "erreur de lecture de ballon.BMP : " + cause + "\n", 1, false};
    }
    if (appel.operation == "creer" || appel.operation == "tirer")
        return {normale, "impossible de creer " + sur_sortie, 1, false};
    if (appel.operation == "renommer" || appel.operation == "placer")
        return {normale, "impossible de remplacer " + sur_sortie, 1, false};
    // ecrire, permissions, synchroniser or the stream's fermer on the temporary
    return {normale, "erreur d'ecriture de " + sur_sortie, 1, false};
}

class PointsDePanne : public AvecPannes {};

TEST_P(PointsDePanne, ChacunEchoueAProposOuPasse)
{
    EXIGER_L_INJECTEUR(p);
    const std::vector<Appel> appels = journal_d_une_execution(p, image, ancienne);
    ASSERT_GE(appels.size(), ancienne ? 18u : 13u) << "the journal is missing operations";

    std::map<std::string, int> rangs;
    std::map<std::string, int> rangs_par_fichier;
    std::set<std::string> avant{"ballon.BMP"};
    if (ancienne)
        avant.insert(p.sortie);
    for (const Appel& appel : appels) {
        const int rang = ++rangs[appel.operation];
        const int rang_du_fichier = ++rangs_par_fichier[appel.operation + " " + appel.fichier];
        for (const std::string& effet : effets(appel.operation)) {
            const std::string panne = appel.operation + ":" + std::to_string(rang) + ":" + effet;
            SCOPED_TRACE("PANNE=" + panne + " (" + appel.fichier + ")");
            const Restes r = jouer_avec_pannes(p, image, ancienne, {"PANNE=" + panne});
            const Issue attendue = issue_attendue(appel, rang, rang_du_fichier, effet, image, p.sortie.c_str());
            EXPECT_EQ(r.execution.statut, attendue.statut);
            EXPECT_EQ(r.execution.sortie, texte_de_la_cible(attendue.console));
            EXPECT_EQ(r.execution.erreurs, texte_de_la_cible(du_programme(p, attendue.erreurs)));
            std::set<std::string> restants = avant;
            if (attendue.nouvelle)
                restants.insert(p.sortie);
            EXPECT_EQ(r.noms, restants) << "a file was left behind, or is missing";
            EXPECT_EQ(r.entree, image) << "the input was changed";
            if (attendue.nouvelle) {
                EXPECT_EQ(r.sortie, sortie_attendue(image, p.premier, p.second));
            } else if (ancienne) {
                EXPECT_EQ(r.sortie, ancien_contenu);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pannes, PointsDePanne, testing::ValuesIn(pour_chaque_programme(images)),
                         nom_du_parametre<Image>);

// ---- The temporary -------------------------------------------------------------
//
// In a shared folder, the temporary lets nobody but its owner read it while
// it is written, and a name that stands already, a link planted by someone
// else included, is never written through.

// Starts `l`, a build with the fault injector, with its first write (or the
// call RETENIR_DANS names) held until `marque` is removed, and waits for it
// to be held. Returns the process, or -1 when it did not start; `retenue`
// says whether the call was held before patience ran out.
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

TEST_P(Temporaire, LisibleDeSonProprietaireSeulPendantLEcriture)
{
    const Programme& p = GetParam();
    EXIGER_L_INJECTEUR_POSIX(p);
    SAUTER_SI_SANS_OBJET("permissions_de_la_sortie_gardees");
    ecrire_fichier(travail / p.sortie, ancien_contenu);
    fs::permissions(travail / "ballon.BMP", fs::perms(0644));
    fs::permissions(travail / p.sortie, fs::perms(0644));
    const fs::path retenu = racine / "retenu", journal = racine / "journal";
    Lancement l;
    l.arguments = par_le_relais({p.pannes});
    l.dossier = travail.string();
    l.environnement = {"JOURNAL=" + journal.string()};
    bool en_ecriture = false;
    const pid_t pid = demarrer_retenu(l, retenu, en_ecriture);
    ASSERT_GT(pid, 0);
    const std::vector<std::string> pendant = temporaires(travail, p.sortie);
    std::optional<fs::perms> droits; // the temporary's bits while its write is held
    if (pendant.size() == 1)
        droits = fs::symlink_status(travail / pendant.front()).permissions();
    fs::remove(retenu);
    const int statut = attendre(pid);
    ASSERT_TRUE(en_ecriture) << "the save never reached its write";
    EXPECT_EQ(statut, 0);
    ASSERT_TRUE(droits) << "not one temporary while the write was held";
    EXPECT_EQ(*droits, fs::perms(0600));
    // Created owner-only; its final bits come after the last byte.
    const std::vector<Appel> appels = lire_journal(journal);
    const auto creation =
        std::find_if(appels.begin(), appels.end(), [](const Appel& a) { return a.operation == "creer"; });
    ASSERT_NE(creation, appels.end());
    EXPECT_EQ(creation->detail, "0600");
    const auto permissions =
        std::find_if(appels.begin(), appels.end(), [](const Appel& a) { return a.operation == "permissions"; });
    ASSERT_NE(permissions, appels.end());
    EXPECT_EQ(permissions->detail, "0644");
    EXPECT_TRUE(std::none_of(permissions, appels.end(), [](const Appel& a) { return a.operation == "ecrire"; }))
        << "a byte was written once the temporary had its final bits";
    EXPECT_EQ(fs::status(travail / p.sortie).permissions(), fs::perms(0644));
    EXPECT_EQ(lire_fichier(travail / p.sortie), sortie_attendue(image_4x2, p.premier, p.second));
}

// ---- No moment more open than the end ----------------------------------------
//
// From its creation to its rename, the temporary is never readable by anyone
// whom the input refuses, nor by anyone whom the final output refuses. The
// input is 0640 with an ACL that lets a named user read it, and the output
// cannot take the input's group (its change refused), so that the
// temporary's group is another that the input refuses: a setgid folder's, or
// the running user's own where the input's group is another. The run is held
// after each call of the save in turn, while users of every group involved
// try to open the temporary.
struct GroupeDuTemporaire {
    const char* nom;
    bool dossier_setgid; // the folder's new files take nobody's group; otherwise the input is of that group
};

const GroupeDuTemporaire groupes_du_temporaire[] = {{"dossier_setgid", true}, {"groupe_du_lanceur", false}};

class JamaisPlusOuvert : public DansUnDossier<AvecProgramme<GroupeDuTemporaire>> {};

// The calls of a save, from the temporary's creation to its rename, each as
// RETENIR_DANS names it.
std::vector<std::string> appels_de_la_sauvegarde(const std::vector<Appel>& appels, const std::string& sortie)
{
    std::vector<std::string> points;
    std::map<std::string, int> rangs;
    bool cree = false;
    for (const Appel& a : appels) {
        const int rang = ++rangs[a.operation];
        cree = cree || (a.operation == "creer" && a.fichier.rfind(sortie + ".", 0) == 0);
        if (cree && a.operation != "lire" && a.operation != "tirer")
            points.push_back(a.operation + ":" + std::to_string(rang));
        if (cree && (a.operation == "placer" || a.operation == "renommer"))
            break;
    }
    return points;
}

TEST_P(JamaisPlusOuvert, QueLaSortieNiQueLEntree)
{
    const Programme& p = GetParam().programme;
    const GroupeDuTemporaire& g = GetParam().ligne;
    EXIGER_L_INJECTEUR_POSIX(p);
    SAUTER_SI_SANS_OBJET("acl_de_l_entree");
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to other users and to become them";
    ASSERT_NE(nobody(), nullptr) << "no user nobody here";
    constexpr uid_t nomme = 54321; // a user of no account, whom the input's ACL lets read
    const gid_t groupe_de_nobody = nobody()->pw_gid;
    const fs::path entree = travail / "ballon.BMP", sortie = travail / p.sortie;
    ecrire_fichier(entree, image_4x2);
    fs::permissions(entree, fs::perms(0640));
    if (g.dossier_setgid) {
        ASSERT_EQ(chown(travail.c_str(), static_cast<uid_t>(-1), groupe_de_nobody), 0);
        fs::permissions(travail, fs::perms(02777));
    } else {
        ASSERT_EQ(chown(entree.c_str(), static_cast<uid_t>(-1), groupe_de_nobody), 0);
    }
    const Octets acl =
        acl_posix({{0x01, 6, sans_id}, {0x02, 4, nomme}, {0x04, 4, sans_id}, {0x10, 4, sans_id}, {0x20, 0, sans_id}});
    ASSERT_EQ(setxattr(entree.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
        << std::strerror(errno);
    const std::string panne = "PANNE=groupe:1:EPERM";
    const fs::path journal = racine / "journal", retenu = racine / "retenu";
    const Execution normale = executer(par_le_relais({p.pannes}), travail, {panne, "JOURNAL=" + journal.string()});
    ASSERT_EQ(normale.statut, 0) << normale.erreurs;
    std::vector<std::string> points = appels_de_la_sauvegarde(lire_journal(journal), p.sortie);
    // The change of group is failed, not made: there is nothing to hold in.
    points.erase(std::remove(points.begin(), points.end(), "groupe:1"), points.end());
    ASSERT_GE(points.size(), 5u) << "the journal is missing the save's calls";

    std::set<std::string> vus;
    for (const std::string& point : points) {
        SCOPED_TRACE("held in " + point);
        fs::remove(sortie); // an earlier output of one's own would lend its bits
        Lancement l;
        l.arguments = par_le_relais({p.pannes});
        l.dossier = travail.string();
        l.sortie = (racine / "stdout").string();
        l.erreurs = (racine / "stderr").string();
        l.environnement = {panne, "RETENIR_DANS=" + point};
        bool retenue = false;
        const pid_t pid = demarrer_retenu(l, retenu, retenue);
        ASSERT_GT(pid, 0);
        // Who could open the temporary while the run was held there.
        std::vector<std::pair<uid_t, gid_t>> lecteurs;
        const std::vector<std::string> pendant = temporaires(travail, p.sortie);
        if (retenue && pendant.size() == 1) {
            vus.insert(point.substr(0, point.find(':')));
            const fs::path temporaire = travail / pendant.front();
            for (const uid_t uid : {nobody()->pw_uid, nomme})
                for (const gid_t gid : {groupe_de_nobody, gid_t{0}, groupe_de(temporaire)})
                    if (lisible_par(temporaire, uid, gid) == 1)
                        lecteurs.emplace_back(uid, gid);
        }
        fs::remove(retenu);
        const int statut = attendre(pid);
        ASSERT_TRUE(retenue) << "the run was never held there";
        ASSERT_EQ(statut, 0) << lire_texte(l.erreurs);
        for (const auto& [uid, gid] : lecteurs) {
            EXPECT_EQ(lisible_par(entree, uid, gid), 1)
                << "user " << uid << " in group " << gid << " read the temporary, not the input";
            EXPECT_EQ(lisible_par(sortie, uid, gid), 1)
                << "user " << uid << " in group " << gid << " read the temporary, not the output";
        }
    }
    fs::permissions(travail, fs::perms(0755));
    // The rights are given while the temporary is there to be read.
    for (const char* operation : {"ecrire", "acl", "permissions"})
        EXPECT_EQ(vus.count(operation), 1u) << "never held with the temporary there in " << operation;
}

INSTANTIATE_TEST_SUITE_P(Creation, JamaisPlusOuvert, testing::ValuesIn(pour_chaque_programme(groupes_du_temporaire)),
                         nom_du_parametre<GroupeDuTemporaire>);

// What stands under the name the first draw of random letters gives, made
// to give it: a link planted there to the input, or a file.
struct NomPris {
    const char* nom;
    bool lien;
};

class NomsPris : public DansUnDossier<AvecProgramme<NomPris>> {
protected:
    void SetUp() override
    {
        DansUnDossier::SetUp();
        ecrire_fichier(travail / "ballon.BMP", image_4x2);
    }
};

const NomPris noms_pris[] = {
    {"lien_vers_l_entree", true},
    {"fichier", false},
};

// The run draws again and saves as usual; what stood there stays as it was
// (nothing is written through the link); the journal shows the taken name
// drawn first and then another one; and a second run, without zeros given,
// draws letters of its own.
TEST_P(NomsPris, FontTirerUnAutreNomEtRestentIntacts)
{
    const Programme& p = GetParam().programme;
    const NomPris& c = GetParam().ligne;
    SAUTER_SI_SANS_OBJET("lien_sous_le_nom_du_temporaire");
    EXIGER_L_INJECTEUR_POSIX(p);
    const std::string plante = std::string(p.sortie) + ".aaaaaaaa.tmp";
    if (c.lien)
        fs::create_symlink("ballon.BMP", travail / plante);
    else
        ecrire_fichier(travail / plante, {'x'});
    const fs::path journal = racine / "journal";
    const Execution e = executer(par_le_relais({p.pannes}), travail, {"HASARD=1", "JOURNAL=" + journal.string()});

    EXPECT_EQ(e.statut, 0) << e.erreurs;
    EXPECT_EQ(e.sortie, texte_de_la_cible(console(78, 54)));
    EXPECT_EQ(e.erreurs, "");
    EXPECT_EQ(contenu_du_dossier(travail), (std::set<std::string>{"ballon.BMP", plante, p.sortie}));
    if (c.lien) {
        EXPECT_TRUE(fs::is_symlink(travail / plante));
        EXPECT_EQ(fs::read_symlink(travail / plante), "ballon.BMP");
    } else {
        EXPECT_EQ(lire_fichier(travail / plante), Octets{'x'});
    }
    EXPECT_EQ(lire_fichier(travail / "ballon.BMP"), image_4x2) << "the input was written through the link";
    EXPECT_EQ(lire_fichier(travail / p.sortie), sortie_attendue(image_4x2, p.premier, p.second));
    std::vector<std::string> crees;
    for (const Appel& a : lire_journal(journal))
        if (a.operation == "creer")
            crees.push_back(a.fichier);
    ASSERT_EQ(crees.size(), 2u) << "not one name hit, then one more drawn";
    EXPECT_EQ(crees[0], plante);
    EXPECT_NE(crees[1], plante);

    fs::remove(journal);
    const Execution seconde = executer(par_le_relais({p.pannes}), travail, {"JOURNAL=" + journal.string()});
    EXPECT_EQ(seconde.statut, 0) << seconde.erreurs;
    const std::vector<Appel> appels = lire_journal(journal);
    const auto creation =
        std::find_if(appels.begin(), appels.end(), [](const Appel& a) { return a.operation == "creer"; });
    ASSERT_NE(creation, appels.end());
    EXPECT_NE(creation->fichier, crees[1]) << "two runs drew the same letters";
    EXPECT_NE(creation->fichier, plante);
}

INSTANTIATE_TEST_SUITE_P(Creation, NomsPris, testing::ValuesIn(pour_chaque_programme(noms_pris)),
                         [](const testing::TestParamInfo<AvecProgramme<NomPris>>& info) {
                             return std::string(info.param.programme.nom) + "_" + info.param.ligne.nom;
                         });

// The working folder removed while the result is written: the rename fails,
// and the temporary, gone with its folder, leaves nothing more to say.
TEST_P(Temporaire, UnDossierSupprimePendantLEcritureNeDitQuUneLigne)
{
    const Programme& p = GetParam();
    EXIGER_L_INJECTEUR_POSIX(p);
    const fs::path retenu = racine / "retenu";
    Lancement l;
    l.arguments = par_le_relais({p.pannes});
    l.dossier = travail.string();
    l.sortie = (racine / "stdout").string();
    l.erreurs = (racine / "stderr").string();
    bool en_ecriture = false;
    const pid_t pid = demarrer_retenu(l, retenu, en_ecriture);
    ASSERT_GT(pid, 0);
    if (en_ecriture)
        fs::remove_all(travail);
    fs::remove(retenu);
    const int statut = attendre(pid);
    ASSERT_TRUE(en_ecriture) << "the save never reached its write";

    EXPECT_EQ(statut, 1);
    EXPECT_EQ(lire_texte(l.erreurs),
              du_programme(p, "impossible de remplacer " + std::string(p.sortie) + " : No such file or directory\n"));
}

// A fault of the program itself is no interruption: its signal keeps its
// default action, which leaves the temporary as it was; so does its own
// call of abort.
struct Faute {
    const char* faute;         // FAUTE
    std::set<int> par_signaux; // the signals it may end by
};

const Faute fautes_du_programme[] = {
    // A trap instruction raises SIGILL, on ARM64 SIGTRAP; where the compiler
    // has none (s390x), it calls abort.
    {"ecrire", {SIGILL, SIGTRAP, SIGABRT}},
    {"ecrire:abort", {SIGABRT}},
};

TEST_P(Temporaire, UneFauteDuProgrammeGardeSonActionParDefaut)
{
    const Programme& p = GetParam();
    EXIGER_L_INJECTEUR_POSIX(p);
    for (const Faute& f : fautes_du_programme) {
        SCOPED_TRACE(std::string("FAUTE=") + f.faute);
        for (const std::string& nom : temporaires(travail, p.sortie))
            fs::remove(travail / nom);
        ecrire_fichier(travail / p.sortie, ancien_contenu);
        Lancement l;
        l.arguments = {"prlimit", "--core=0", "--"};
        for (const std::string& mot : par_le_relais({p.pannes}))
            l.arguments.push_back(mot);
        l.dossier = travail.string();
        l.sortie = (racine / "stdout").string();
        l.erreurs = (racine / "stderr").string();
        l.environnement = {std::string("FAUTE=") + f.faute};
        const pid_t pid = demarrer(l);
        ASSERT_GT(pid, 0);
        const int statut = attendre(pid);

        EXPECT_TRUE(statut > 128 && f.par_signaux.count(statut - 128) == 1)
            << "ended with " << statut << ", not by the fault's own signal";
        EXPECT_EQ(temporaires(travail, p.sortie).size(), 1u) << "the temporary was handled as after an interruption";
        EXPECT_EQ(lire_fichier(travail / p.sortie), ancien_contenu);
    }
}

// A file system that has no rename refusing to replace (NFS and CIFS answer
// EINVAL, others ENOTSUP) cannot tell whether something stands under the
// name: a first run then replaces durably, its data and folder synced. So
// does one whose output's name is taken just before its rename (another
// run's output appearing there): a look first, then a plain rename, would
// replace it without a sync.
struct Refus {
    const char* nom;
    const char* effet; // the effect the rename fails with; null: the name is taken inside it, before it is made
};
const Refus refus_du_renommage[] = {{"EINVAL", "EINVAL"}, {"ENOTSUP", "ENOTSUP"}, {"nom_pris_juste_avant", nullptr}};

class SansRenommageExclusif : public DansUnDossier<AvecProgramme<Refus>> {};

TEST_P(SansRenommageExclusif, RemplaceDurablement)
{
    const Programme& p = GetParam().programme;
    EXIGER_L_INJECTEUR_POSIX(p);
    ecrire_fichier(travail / "ballon.BMP", image_4x2);
    const fs::path journal = racine / "journal";
    const char* effet = GetParam().ligne.effet;
    const std::string panne =
        effet != nullptr ? std::string("PANNE=placer:1:") + effet : "PLANTER=" + std::string(p.sortie);
    const Execution e = executer(par_le_relais({p.pannes}), travail, {panne, "JOURNAL=" + journal.string()});
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    EXPECT_EQ(e.erreurs, "");
    EXPECT_EQ(contenu_du_dossier(travail), (std::set<std::string>{"ballon.BMP", p.sortie}));
    EXPECT_EQ(lire_fichier(travail / p.sortie), sortie_attendue(image_4x2, p.premier, p.second));
    // The data synced, then renamed, then the folder synced.
    std::vector<std::string> ordre;
    for (const Appel& a : lire_journal(journal)) {
        const bool temporaire = a.fichier.rfind(std::string(p.sortie) + ".", 0) == 0;
        if (a.operation == "synchroniser")
            ordre.emplace_back(a.fichier == "." ? "dossier" : temporaire ? "donnees" : a.fichier);
        if (a.operation == "renommer")
            ordre.emplace_back("renommer");
    }
    EXPECT_EQ(ordre, (std::vector<std::string>{"donnees", "renommer", "dossier"}));
}

INSTANTIATE_TEST_SUITE_P(Creation, SansRenommageExclusif, testing::ValuesIn(pour_chaque_programme(refus_du_renommage)),
                         nom_du_parametre<Refus>);

INSTANTIATE_TEST_SUITE_P(Creation, Temporaire, testing::ValuesIn(programmes),
                         [](const testing::TestParamInfo<Programme>& info) { return std::string(info.param.nom); });

// ---- A power cut at every point ---------------------------------------------
//
// A power cut loses any part of what was written to a file since its last
// sync, and may lose a rename that no sync of its folder has followed yet.
// For every point of a run, the run ends just before that call, and every
// world such a power cut could leave is looked at: each rename not yet made
// durable kept or undone, and of each file's unsynced bytes none, all or a
// random part kept. The output's name must then hold, for a replacing run,
// the earlier output or the new one, whole, and once the run has ended the
// new one; for a first run, nothing or the start of the new output (a first
// run syncs nothing, so soon after it a power cut may leave it short).

struct Fichier {
    std::uintmax_t ecrits = 0, durables = 0;
};

// What the journal of a run cut short says of the output's name.
struct Modele {
    std::map<std::string, Fichier> fichiers; // each file the run created, by its name now
    bool nouvelle = false;                   // the name holds a file of the run's
    bool incertain = false;                  // by a rename that no sync of the folder has followed
};

Modele modele_de(const std::vector<Appel>& appels, const char* sortie, bool ancienne)
{
    Modele m;
    for (const Appel& a : appels) {
        const bool sur_la_sortie = a.detail == sortie;
        if (a.operation == "creer") {
            m.fichiers[a.fichier] = {};
        } else if (a.operation == "ecrire") {
            m.fichiers[a.fichier].ecrits += std::stoull(a.detail);
        } else if (a.operation == "synchroniser" && a.fichier == ".") {
            m.incertain = false;
        } else if (a.operation == "synchroniser") {
            m.fichiers[a.fichier].durables = m.fichiers[a.fichier].ecrits;
        } else if ((a.operation == "renommer" || (a.operation == "placer" && !ancienne && !m.nouvelle)) &&
                   sur_la_sortie && m.fichiers.count(a.fichier) != 0) {
            m.fichiers[a.detail] = m.fichiers[a.fichier];
            m.fichiers.erase(a.fichier);
            m.nouvelle = m.incertain = true;
        } else if (a.operation == "supprimer") {
            m.fichiers.erase(a.fichier);
        }
    }
    return m;
}

// Each content the output's name may hold after a power cut, nothing or
// bytes, given what it holds now and what it held before the run.
std::vector<std::optional<Octets>> mondes(const Modele& m, const char* sortie, const std::optional<Octets>& maintenant,
                                          const std::optional<Octets>& avant, std::mt19937& hasard)
{
    if (!m.nouvelle)
        return {maintenant};
    std::vector<std::optional<Octets>> possibles;
    if (m.incertain)
        possibles.push_back(avant);
    const Octets octets = maintenant.value_or(Octets{});
    const Fichier f = m.fichiers.at(sortie);
    const std::uintmax_t au_hasard =
        std::uniform_int_distribution<std::uintmax_t>(f.durables, std::max(f.durables, f.ecrits))(hasard);
    for (const std::uintmax_t garde : {f.durables, f.ecrits, au_hasard}) {
        const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(garde, octets.size()));
        possibles.emplace_back(Octets(octets.begin(), octets.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    return possibles;
}

std::string decrire(const std::optional<Octets>& contenu)
{
    return contenu ? std::to_string(contenu->size()) + " bytes" : "nothing";
}

// A run cut short, perhaps with a failing look under the output's name.
struct Coupure {
    const char* nom;
    Octets octets;
    bool ancienne;
    bool regard_en_panne; // the look at what stands under the output's name fails
};

const Coupure coupures[] = {
    {"petite", image_4x2, true, false},
    {"grande", image_256x256, true, false},
    {"petite_premiere", image_4x2, false, false},
    {"grande_premiere", image_256x256, false, false},
    {"grande_regard_en_panne", image_256x256, true, true},
    {"grande_premiere_regard_en_panne", image_256x256, false, true},
};

class CoupuresDeCourant : public testing::TestWithParam<AvecProgramme<Coupure>> {};

TEST_P(CoupuresDeCourant, LaissentLAncienneSortieOuLaNouvelle)
{
    const Programme& p = GetParam().programme;
    const Coupure& c = GetParam().ligne;
    EXIGER_L_INJECTEUR_POSIX(p);
    std::vector<std::string> panne;
    if (c.regard_en_panne) {
        const std::vector<Appel> appels = journal_d_une_execution(p, c.octets, c.ancienne);
        int rang = 0;
        for (const Appel& a : appels) {
            if (a.operation != "examiner")
                continue;
            ++rang;
            if (a.fichier == p.sortie) {
                panne = {"PANNE=examiner:" + std::to_string(rang) + ":EIO"};
                break;
            }
        }
        ASSERT_FALSE(panne.empty()) << "no look under the output's name";
    }
    const std::vector<Appel> appels = journal_d_une_execution(p, c.octets, c.ancienne, panne);
    const Octets nouvelle = sortie_attendue(c.octets, p.premier, p.second);
    const std::optional<Octets> avant = c.ancienne ? std::optional<Octets>(ancien_contenu) : std::nullopt;
    for (std::size_t point = 1; point <= appels.size() + 1; ++point) {
        const bool complete = point > appels.size();
        SCOPED_TRACE(complete ? std::string("after the whole run")
                              : "power cut before call " + std::to_string(point) + ", " + appels[point - 1].operation +
                                    " " + appels[point - 1].fichier);
        const fs::path journal = chemin_de_journal(p);
        fs::remove(journal);
        std::vector<std::string> variables = panne;
        variables.push_back("COUPURE=" + std::to_string(point));
        variables.push_back("JOURNAL=" + journal.string());
        const Restes r = jouer_avec_pannes(p, c.octets, c.ancienne, variables);
        const Modele m = modele_de(lire_journal(journal), p.sortie.c_str(), c.ancienne);
        fs::remove(journal);
        EXPECT_EQ(r.execution.statut, complete ? 0 : 86) << r.execution.erreurs;
        std::mt19937 hasard(static_cast<std::mt19937::result_type>(point));
        for (const std::optional<Octets>& monde : mondes(m, p.sortie.c_str(), r.sortie, avant, hasard)) {
            if (c.ancienne) {
                EXPECT_TRUE(monde == avant || monde == nouvelle)
                    << "the output's name may hold " << decrire(monde) << ", neither output";
                if (complete) {
                    EXPECT_EQ(monde, nouvelle) << "a power cut after the run may leave " << decrire(monde);
                }
            } else {
                EXPECT_TRUE(!monde || (monde->size() <= nouvelle.size() &&
                                       std::equal(monde->begin(), monde->end(), nouvelle.begin())))
                    << "the output's name may hold " << decrire(monde) << ", not the start of the new output";
            }
        }
    }
}

// With nothing under the output's name there is nothing to lose, and a first
// run stays as fast as a copy.
TEST_P(CoupuresDeCourant, SansSortieAnterieurePasDeSynchronisation)
{
    const Programme& p = GetParam().programme;
    const Coupure& c = GetParam().ligne;
    EXIGER_L_INJECTEUR_POSIX(p);
    const std::vector<Appel> appels = journal_d_une_execution(p, c.octets, c.ancienne);
    ASSERT_FALSE(appels.empty());
    const bool synchronise =
        std::any_of(appels.begin(), appels.end(), [](const Appel& a) { return a.operation == "synchroniser"; });
    EXPECT_EQ(synchronise, c.ancienne);
}

INSTANTIATE_TEST_SUITE_P(Pannes, CoupuresDeCourant, testing::ValuesIn(pour_chaque_programme(coupures)),
                         nom_du_parametre<Coupure>);

// ---- Interruptions -----------------------------------------------------------
//
// A signal that ends the run while the save writes its result first removes
// the temporary; the earlier output stays as it was, and the run ends by that
// same signal, as the shell expects. The build with the fault injector holds
// the write until the signal has come.

struct Interruption {
    const char* nom;
    int signal;
    const char* court; // its name without SIG, as env --ignore-signal takes it
};

const Interruption interruptions[] = {
    {"sighup", SIGHUP, "HUP"},
    {"sigint", SIGINT, "INT"},
    {"sigquit", SIGQUIT, "QUIT"},
    {"sigterm", SIGTERM, "TERM"},
    {"sigalrm", SIGALRM, "ALRM"},
    {"sigusr1", SIGUSR1, "USR1"},
    {"sigusr2", SIGUSR2, "USR2"},
    {"sigxcpu", SIGXCPU, "XCPU"},
    {"sigprof", SIGPROF, "PROF"},
    {"sigvtalrm", SIGVTALRM, "VTALRM"},
    {"sigpoll", SIGPOLL, "POLL"},
    {"sigpwr", SIGPWR, "PWR"},
    {"sigstkflt", SIGSTKFLT, "STKFLT"},
    {"sigrtmin", SIGRTMIN, "RTMIN"},
    {"sigrtmin_plus_5", SIGRTMIN + 5, "RTMIN+5"},
    {"sigrtmax", SIGRTMAX, "RTMAX"},
    // A fault's signal sent by another process is no fault of the run's.
    {"sigsegv", SIGSEGV, "SEGV"},
    {"sigabrt", SIGABRT, "ABRT"},
    {"sigbus", SIGBUS, "BUS"},
    {"sigtrap", SIGTRAP, "TRAP"},
    {"sigsys", SIGSYS, "SYS"},
    {"sigill", SIGILL, "ILL"},
    {"sigfpe", SIGFPE, "FPE"},
};

// A held run of `p`'s build with the fault injector, in `travail`, its streams
// in `racine`, behind `devant`; SIGQUIT's and SIGXCPU's core would be a file
// left behind.
Lancement lancement_retenu(const Programme& p, const fs::path& racine, const fs::path& travail,
                           const std::vector<std::string>& devant = {})
{
    Lancement l;
    l.arguments = {"prlimit", "--core=0", "--"};
    l.arguments.insert(l.arguments.end(), devant.begin(), devant.end());
    for (const std::string& mot : par_le_relais({p.pannes}))
        l.arguments.push_back(mot);
    l.dossier = travail.string();
    l.sortie = (racine / "stdout").string();
    l.erreurs = (racine / "stderr").string();
#ifdef SOUS_SANITIZERS
    // The sanitizers take the faults' signals for their reports: left to
    // the program, as in a build without them.
    l.environnement.emplace_back("ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0");
#endif
    return l;
}

class Interruptions : public DansUnDossier<AvecProgramme<Interruption>> {
protected:
    const Programme& p = GetParam().programme;
    const Interruption& i = GetParam().ligne;
    const Ecart* ecart = ecart_de(std::string("interruption_") + i.nom);

    // A large picture, and an earlier output that must stay as it was.
    void preparer_une_sauvegarde()
    {
        ecrire_fichier(travail / "ballon.BMP", image_256x256);
        ecrire_fichier(travail / p.sortie, ancien_contenu);
    }
};

// Sends the signal as another process forges it: queued, with the run's own
// pid as its sender's, as rt_sigqueueinfo lets any process of the same user
// write (the kernel checks the code it claims, not the pid).
int envoyer_contrefait(pid_t pid, int signal)
{
    siginfo_t info{};
    info.si_signo = signal;
    info.si_code = SI_QUEUE;
    info.si_pid = pid;
    info.si_uid = getuid();
    return static_cast<int>(syscall(SYS_rt_sigqueueinfo, pid, signal, &info));
}

// How an interruption is sent: by kill, or forged as the run's own.
struct Envoi {
    const char* nom;
    int (*envoyer)(pid_t, int);
};

const Envoi envois[] = {{"kill", kill}, {"contrefait", envoyer_contrefait}};

TEST_P(Interruptions, EnleventLeTemporaireEtFinissentParLeSignal)
{
    SAUTER_SI_SANS_OBJET(std::string("interruption_") + i.nom);
    EXIGER_L_INJECTEUR_POSIX(p);
    const fs::path retenu = racine / "retenu";
    for (const Envoi& envoi : envois) {
        SCOPED_TRACE(std::string("sent by ") + envoi.nom);
        preparer_une_sauvegarde();
        const Lancement l = lancement_retenu(p, racine, travail);
        bool en_ecriture = false;
        const pid_t pid = demarrer_retenu(l, retenu, en_ecriture);
        ASSERT_GT(pid, 0);
        if (!en_ecriture || envoi.envoyer(pid, i.signal) != 0)
            kill(pid, SIGKILL);
        const int statut = attendre(pid);
        ASSERT_TRUE(en_ecriture) << "the save never reached its write";
        fs::remove(retenu);

        EXPECT_EQ(statut, ecart != nullptr ? ecart->statut : 128 + i.signal) << "not ended by the signal";
        EXPECT_EQ(contenu_du_dossier(travail), (std::set<std::string>{"ballon.BMP", p.sortie}))
            << "a file was left behind";
        EXPECT_EQ(lire_fichier(travail / p.sortie), ancien_contenu);
        EXPECT_EQ(lire_fichier(travail / "ballon.BMP"), image_256x256) << "the input was changed";
        EXPECT_EQ(lire_texte(l.sortie),
                  "fichier ouvert :ballon.BMP\nTaille du fichier = 196662\nDebut de l'image = 54\n");
        EXPECT_EQ(lire_texte(l.erreurs), ecart != nullptr ? ecart->erreurs : "");
    }
}

// A second signal that arrives while the first one's handler removes the
// temporary changes nothing: the run ends by the first, even when the
// second's number is lower (the system delivers the lowest first).
TEST_P(Interruptions, UneSecondeDansLeGestionnaireNeChangeRien)
{
    SAUTER_SI_SANS_OBJET(std::string("interruption_") + i.nom);
    EXIGER_L_INJECTEUR_POSIX(p);
    const fs::path retenu = racine / "retenu", dans_le_gestionnaire = racine / "gestionnaire";
    preparer_une_sauvegarde();
    // SIGINT, or SIGTERM after it: each a signal the other is not.
    const int seconde = i.signal == SIGINT ? SIGTERM : SIGINT;

    Lancement l = lancement_retenu(p, racine, travail);
    l.environnement.push_back("RETENIR_INTERRUPTION=" + dans_le_gestionnaire.string());
    bool en_ecriture = false;
    const pid_t pid = demarrer_retenu(l, retenu, en_ecriture);
    ASSERT_GT(pid, 0);
    kill(pid, en_ecriture ? i.signal : SIGKILL);
    const bool dedans = en_ecriture && des_que([&] { return fs::exists(dans_le_gestionnaire); });
    // To the thread, where the handler's own raise goes too, so that the
    // kernel's choice between its two queues decides nothing.
    syscall(SYS_tgkill, pid, pid, dedans ? seconde : SIGKILL);
    fs::remove(dans_le_gestionnaire);
    const int statut = attendre(pid);
    ASSERT_TRUE(en_ecriture) << "the save never reached its write";
    ASSERT_TRUE(dedans) << "the handler never removed the temporary";

    EXPECT_EQ(statut, ecart != nullptr ? ecart->statut : 128 + i.signal) << "not ended by the first signal";
    EXPECT_EQ(contenu_du_dossier(travail), (std::set<std::string>{"ballon.BMP", p.sortie})) << "a file was left behind";
    EXPECT_EQ(lire_fichier(travail / p.sortie), ancien_contenu);
}

// A signal the run was started with ignored (nohup, a background job of a
// script) stays ignored: the run goes on and saves its output.
TEST_P(Interruptions, IgnoreesAuDepartLeRestent)
{
    SAUTER_SI_SANS_OBJET(std::string("interruption_") + i.nom);
    EXIGER_L_INJECTEUR_POSIX(p);
    const fs::path retenu = racine / "retenu";
    ecrire_fichier(travail / "ballon.BMP", image_4x2);

    const Lancement l = lancement_retenu(p, racine, travail, {"env", std::string("--ignore-signal=") + i.court});
    bool en_ecriture = false;
    const pid_t pid = demarrer_retenu(l, retenu, en_ecriture);
    ASSERT_GT(pid, 0);
    kill(pid, en_ecriture ? i.signal : SIGKILL);
    fs::remove(retenu);
    const int statut = attendre(pid);
    ASSERT_TRUE(en_ecriture) << "the save never reached its write";

    EXPECT_EQ(statut, 0) << "ended by a signal it was started with ignored";
    EXPECT_EQ(contenu_du_dossier(travail), (std::set<std::string>{"ballon.BMP", p.sortie}));
    EXPECT_EQ(lire_fichier(travail / p.sortie), sortie_attendue(image_4x2, p.premier, p.second));
}

INSTANTIATE_TEST_SUITE_P(Signaux, Interruptions, testing::ValuesIn(pour_chaque_programme(interruptions)),
                         nom_du_parametre<Interruption>);

// An interruption while the temporary appears, has its data synced, takes
// the output's name or goes is held until that step is over, or removes it
// as at any other moment: the handler never sees a temporary
// without its flag, nor the flag of one that is gone, and after a rename over
// an earlier output the folder is synced before the run ends. The run's
// random letters are zeros here, so the temporary's name is known.
struct Etape {
    const char* nom;
    const char* dans;  // the call the run is held in, once it has been made
    bool ancienne;     // an earlier output stands there
    const char* panne; // PANNE, to reach the removal; null: none
    bool nouvelle;     // the output is the new one afterwards
    bool plante;       // while held, someone else puts a file under the temporary's gone name
};

const Etape etapes[] = {
    {"creation", "creer", true, nullptr, false, false},
    {"placement", "placer", false, nullptr, true, false},
    {"synchronisation", "synchroniser", true, nullptr, false, false},
    // The kept descriptor's close, the third (the input's, the stream's),
    // which ends the sync's step.
    {"fin_de_la_synchronisation", "fermer:3", true, nullptr, false, false},
    {"remplacement", "renommer", true, nullptr, true, false},
    {"suppression", "supprimer", true, "ecrire:1:ENOSPC", false, true},
};

class RetenuesDansUneEtape : public DansUnDossier<AvecProgramme<Etape>> {};

TEST_P(RetenuesDansUneEtape, FinissentLEtapePuisParLeSignal)
{
    const Programme& p = GetParam().programme;
    const Etape& e = GetParam().ligne;
    EXIGER_L_INJECTEUR_POSIX(p);
    const fs::path retenu = racine / "retenu", journal = racine / "journal";
    const std::string temporaire = std::string(p.sortie) + ".aaaaaaaa.tmp";
    ecrire_fichier(travail / "ballon.BMP", image_4x2);
    if (e.ancienne)
        ecrire_fichier(travail / p.sortie, ancien_contenu);

    Lancement l = lancement_retenu(p, racine, travail);
    l.environnement.insert(l.environnement.end(),
                           {"RETENIR_DANS=" + std::string(e.dans), "HASARD=1", "JOURNAL=" + journal.string()});
    if (e.panne != nullptr)
        l.environnement.push_back(std::string("PANNE=") + e.panne);
    bool retenue = false;
    const pid_t pid = demarrer_retenu(l, retenu, retenue);
    ASSERT_GT(pid, 0);
    if (retenue && e.plante)
        ecrire_fichier(travail / temporaire, {'x'});
    kill(pid, retenue ? SIGTERM : SIGKILL);
    fs::remove(retenu);
    const int statut = attendre(pid);
    ASSERT_TRUE(retenue) << "the run was never held in " << e.dans;

    EXPECT_EQ(statut, 128 + SIGTERM) << "not ended by the signal";
    std::set<std::string> restants{"ballon.BMP"};
    if (e.ancienne || e.nouvelle)
        restants.insert(p.sortie);
    if (e.plante)
        restants.insert(temporaire);
    EXPECT_EQ(contenu_du_dossier(travail), restants) << "a temporary was left, or someone else's file removed";
    if (e.plante) {
        EXPECT_EQ(lire_fichier(travail / temporaire), Octets{'x'});
    }
    if (e.nouvelle) {
        EXPECT_EQ(lire_fichier(travail / p.sortie), sortie_attendue(image_4x2, p.premier, p.second));
    } else {
        EXPECT_EQ(lire_fichier(travail / p.sortie), ancien_contenu);
    }
    if (std::string(e.dans) == "renommer") {
        const std::vector<Appel> appels = lire_journal(journal);
        EXPECT_TRUE(std::any_of(appels.begin(), appels.end(), [](const Appel& a) {
            return a.operation == "synchroniser" && a.fichier == ".";
        })) << "the run ended between the rename and the folder's sync";
    }
}

INSTANTIATE_TEST_SUITE_P(Signaux, RetenuesDansUneEtape, testing::ValuesIn(pour_chaque_programme(etapes)),
                         nom_du_parametre<Etape>);

} // namespace

std::set<std::string> lignes_de_pannes()
{
    std::set<std::string> noms{"lien_sous_le_nom_du_temporaire", "injecteur", "injecteur_posix"};
    for (const Interruption& i : interruptions)
        noms.insert(std::string("interruption_") + i.nom);
    return noms;
}
