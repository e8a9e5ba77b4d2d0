// The system layer on the POSIX systems the programs ship for: what Linux's
// and the page's share. Each one's own calls are in a file of its own
// (systeme_posix.h: systeme_linux.cpp, systeme_page.cpp).
#include "systeme_posix.h"
#include "appels.h"
#include "systeme.h"
#include "systeme_interne.h"
#include "temporaire.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

Appels appels;

const char* texte_de_la_cause(int erreur)
{
    return std::strerror(erreur);
}

// The signals a fault of the program itself raises, as coreutils' sort keeps
// them apart. Sent by another process (kill, sigqueue, tkill: si_code 0 or
// below) they are interruptions like the others.
constexpr int fautes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

static bool est_une_faute(int numero)
{
    return std::any_of(std::begin(fautes), std::end(fautes), [numero](int faute) { return numero == faute; });
}

// The interruptions are every signal whose default action ends the process,
// but for those that cannot be caught and the two a run ignores
// (regler_signaux). The others, listed here, ignore or stop by default. The
// real-time signals are interruptions too: every number up to the last one
// that is none of these, and that the system lets a program catch, is one.
static bool est_une_interruption(int numero)
{
    static const int autres[] = {
        SIGKILL,  SIGSTOP,                                              // not to be caught
        SIGPIPE,  SIGXFSZ,                                              // ignored by a run
        SIGCHLD,  SIGCONT, SIGURG, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, // ignore or stop by default
#ifdef SIGEMT
        SIGEMT,
#endif
#ifdef SIGINFO
        SIGINFO,
#endif
#ifdef SIGTHR
        SIGTHR,
#endif
#ifdef SIGLIBRT
        SIGLIBRT,
#endif
    };
    return std::none_of(std::begin(autres), std::end(autres), [numero](int autre) { return numero == autre; });
}

static int dernier_signal()
{
#if defined(SIGRTMAX)
    return SIGRTMAX;
#elif defined(NSIG)
    return NSIG - 1;
#else
    return 31;
#endif
}

// Made once: the handler's mask and every hold block this set. By hand
// rather than as a local static, whose guard would bring in the C++
// library's locks and exceptions for a run that has one thread.
static const sigset_t& ensemble_des_interruptions()
{
    static sigset_t ensemble;
    static bool fait = false;
    if (!fait) {
        sigemptyset(&ensemble);
        for (int numero = 1; numero <= dernier_signal(); ++numero)
            if (est_une_interruption(numero))
                sigaddset(&ensemble, numero);
        fait = true;
    }
    return ensemble;
}

// Lets `numero` through again by its default action, which ends the run.
static void finir_par(int numero)
{
    std::signal(numero, SIG_DFL);
    sigset_t celui_ci;
    sigemptyset(&celui_ci);
    sigaddset(&celui_ci, numero);
    sigprocmask(SIG_UNBLOCK, &celui_ci, nullptr);
    std::raise(numero);
}

// Only async-signal-safe calls: unlink, getpid, signal, sigprocmask and
// raise. The interruptions are blocked while this runs; only this one is let
// through again, by its default action, so that the run ends by the signal
// that started the clean-up, whatever else arrived meanwhile. A fault of the
// program's own (from the kernel, or raised by itself, as abort does) keeps
// its default action, untouched: one from the processor is raised again,
// held until this returns, and then ends the run where the fault was (only
// returning would run the faulting instruction again where the system
// resumes at it, but go on past it where the system resumes after it, as
// s390x does after an illegal instruction); one raised is raised again.
// Which is the program's own is told by what only the kernel may write: a
// code above 0 (the processor's), or the code of tkill and tgkill, which
// no other process may claim, with this process as the sender. A sender's
// pid alone proves nothing: any process may queue a signal that names
// this one's.
extern "C" void interrompre(int numero, siginfo_t* info, void* /*contexte*/)
{
    const bool de_soi = info->si_code > 0 || (info->si_code == SI_TKILL && info->si_pid == getpid());
    if (est_une_faute(numero) && de_soi) {
        const bool materielle = info->si_code > 0 && numero != SIGTRAP && numero != SIGSYS && numero != SIGABRT;
        if (materielle) {
            std::signal(numero, SIG_DFL);
            std::raise(numero);
        } else {
            finir_par(numero);
        }
        return;
    }
    if (le_temporaire.vue.present)
        appels.unlink(le_temporaire.vue.nom);
    finir_par(numero);
}

void regler_signaux()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_sigaction = interrompre;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = ensemble_des_interruptions();
    // A number the system keeps for itself (glibc's threads take two
    // real-time signals) cannot be looked at, and is left alone. A fault's
    // signal that already has a handler (a sanitizer's report) keeps it.
    for (int numero = 1; numero <= dernier_signal(); ++numero) {
        struct sigaction avant {};
        if (sigismember(&action.sa_mask, numero) != 1 || sigaction(numero, nullptr, &avant) != 0)
            continue;
        const bool sans_gestionnaire = (avant.sa_flags & SA_SIGINFO) == 0;
        const bool ignore = sans_gestionnaire && avant.sa_handler == SIG_IGN;
        const bool par_defaut = sans_gestionnaire && avant.sa_handler == SIG_DFL;
        if (est_une_faute(numero) ? par_defaut : !ignore)
            sigaction(numero, &action, nullptr);
    }
}

static int profondeur_de_retenue = 0;
static sigset_t masque_d_avant;

void retenir_les_interruptions()
{
    if (profondeur_de_retenue++ > 0)
        return;
    sigprocmask(SIG_BLOCK, &ensemble_des_interruptions(), &masque_d_avant);
}

void relacher_les_interruptions()
{
    if (--profondeur_de_retenue == 0)
        sigprocmask(SIG_SETMASK, &masque_d_avant, nullptr);
}

// A stream of `mode` over `fd`, or null with errno holding the cause, `fd`
// closed and the file `cree`, when this call just created it, removed.
static std::FILE* flux_sur(int fd, const char* mode, const char* cree)
{
    errno = 0;
    std::FILE* flux = appels.fdopen(fd, mode);
    if (flux == nullptr) {
        const int erreur = cause();
        appels.close(fd);
        if (cree != nullptr)
            appels.remove(cree);
        errno = erreur;
    }
    return flux;
}

// Whether a link of the user `proprietaire` in the folder open as `dossier`
// (AT_FDCWD: the working folder) may be one that someone else planted there:
// someone other than the running user and root may write in the folder (its
// owner, its group or everyone: an ACL entry that grants writing shows as
// the group's write bit, which is then the ACL's mask), and the link is
// neither the running user's, root's nor the folder owner's. This is the
// kernel's rule for protected_symlinks, there for sticky folders that
// everyone may write in, here for every folder another may write in.
bool lien_plante(int dossier, uid_t proprietaire)
{
    struct stat etat {};
    errno = 0;
    if ((dossier == AT_FDCWD ? appels.stat(".", &etat) : appels.fstat(dossier, &etat)) != 0)
        return true; // a folder it cannot look at lends no trust
    const uid_t soi = geteuid();
    if (proprietaire == soi || proprietaire == 0 || proprietaire == etat.st_uid)
        return false;
    const bool son_proprietaire_y_ecrit = etat.st_uid != soi && etat.st_uid != 0 && (etat.st_mode & S_IWUSR) != 0;
    return son_proprietaire_y_ecrit || (etat.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The links a name may lead through, as the kernel counts them (MAXSYMLINKS).
constexpr int liens_au_plus = 40;

// Whether an open with O_NOFOLLOW that failed with `erreur` may have met a
// link: Linux says ELOOP, FreeBSD EMLINK, and with O_DIRECTORY some say ENOTDIR.
static bool peut_etre_un_lien(int erreur)
{
    return erreur == ELOOP || erreur == EMLINK || erreur == ENOTDIR;
}

// The folder the walk goes on from: `nouveau`, in place of `dossier`, which
// is closed unless it is the working folder.
static void changer_de_dossier(int& dossier, int nouveau)
{
    if (dossier != AT_FDCWD)
        appels.close(dossier); // opened to walk through: its close has nothing to report
    dossier = nouveau;
}

// The longest name, and the longest target of a link, the walk takes.
constexpr std::size_t longueur_de_nom = 4096;

// What is left of the name to walk: the name given, each link's target put
// before what followed the link, as many times as links may be followed.
static char a_parcourir[(liens_au_plus + 1) * longueur_de_nom + 1];

// Puts `cible` before `apres` (itself in a_parcourir) in a_parcourir, with a
// slash between them where `apres` is not empty. Returns false when the two
// do not fit.
static bool mettre_devant(const char* cible, const char* apres)
{
    const std::size_t longueur = std::strlen(cible), suite = std::strlen(apres);
    if (longueur + 1 + suite + 1 > sizeof a_parcourir)
        return false;
    if (suite > 0) {
        std::memmove(a_parcourir + longueur + 1, apres, suite + 1);
        a_parcourir[longueur] = '/';
    } else {
        a_parcourir[longueur] = '\0';
    }
    std::memcpy(a_parcourir, cible, longueur);
    return true;
}

// Walks `nom` one name at a time, as the kernel does, but judges every link
// it leads through: each is looked at as itself, refused if someone else
// planted it in a folder others may write in (`plante`, and EACCES), and
// otherwise followed, a relative target from its own folder. Nothing else is
// followed: each name is opened with O_NOFOLLOW, and one that turns out to
// be a link is judged before it is read. Returns the descriptor of the file
// open for reading, or -1 with errno holding the cause. Plain character
// arrays, so that the programs need nothing of the C++ library.
static int ouvrir_sans_lien_plante(const char* nom, bool& plante)
{
    const std::size_t longueur_du_nom = std::strlen(nom);
    if (longueur_du_nom >= longueur_de_nom) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(a_parcourir, nom, longueur_du_nom + 1);
    const char* reste = a_parcourir;
    int dossier = AT_FDCWD;
    int liens = 0;
    int fd = -1;
    int erreur = 0;
    while (fd < 0 && erreur == 0) {
        if (reste[0] == '/') {
            errno = 0;
            const int racine = appels.openat(AT_FDCWD, "/", pour_traverser | O_DIRECTORY | O_CLOEXEC);
            if (racine < 0) {
                erreur = cause();
                break;
            }
            changer_de_dossier(dossier, racine);
            reste += std::strspn(reste, "/");
        }
        // This name, and what follows it past its slashes; the last name
        // may end in slashes.
        const char* barre = std::strchr(reste, '/');
        const std::size_t longueur = barre == nullptr ? std::strlen(reste) : static_cast<std::size_t>(barre - reste);
        const char* apres = barre == nullptr ? "" : barre + std::strspn(barre, "/");
        const bool dernier = *apres == '\0';
        char ici[longueur_de_nom];
        if (longueur >= sizeof ici) {
            erreur = ENAMETOOLONG;
            break;
        }
        std::memcpy(ici, longueur == 0 ? "." : reste, longueur == 0 ? 1 : longueur);
        ici[longueur == 0 ? 1 : longueur] = '\0';
        errno = 0;
        const int ouvert =
            appels.openat(dossier, ici, (dernier ? O_RDONLY : pour_traverser | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        if (ouvert >= 0) {
            if (dernier)
                fd = ouvert;
            else {
                changer_de_dossier(dossier, ouvert);
                reste = apres;
            }
            continue;
        }
        erreur = cause();
        if (!peut_etre_un_lien(erreur))
            break;
        char cible[longueur_de_nom];
        switch (lire_le_lien(dossier, ici, cible, sizeof cible)) {
        case Lien::lu:
            if (++liens > liens_au_plus)
                erreur = ELOOP;
            else if (!mettre_devant(cible, apres))
                erreur = ENAMETOOLONG;
            else {
                reste = a_parcourir;
                erreur = 0;
            }
            break;
        case Lien::pas_un_lien:
            // ENOTDIR: a name on the way that is no folder. Otherwise the link
            // has been swapped for something else since the open, which is
            // tried again, as many times as links may be followed.
            if (erreur != ENOTDIR && ++liens <= liens_au_plus)
                erreur = 0;
            break;
        case Lien::plante:
            plante = true;
            erreur = EACCES;
            break;
        case Lien::echec:
            erreur = cause();
            break;
        }
    }
    changer_de_dossier(dossier, AT_FDCWD);
    errno = erreur;
    return fd;
}

std::FILE* ouvrir_l_entree(const char* nom, bool& plante)
{
    plante = false;
    const int fd = ouvrir_sans_lien_plante(nom, plante);
    return fd < 0 ? nullptr : flux_sur(fd, "rb", nullptr);
}

// What examiner_l_entree found.
static bool entree_connue = false;
static struct stat etat_de_l_entree {
};

int examiner_l_entree(std::FILE* flux)
{
    errno = 0;
    entree_connue = appels.fstat(appels.fileno(flux), &etat_de_l_entree) == 0;
    if (entree_connue && S_ISDIR(etat_de_l_entree.st_mode))
        return EISDIR;
    noter_l_acl(appels.fileno(flux));
    return 0;
}

long long taille_de_l_entree()
{
    if (!entree_connue || !S_ISREG(etat_de_l_entree.st_mode))
        return -1;
    return static_cast<long long>(etat_de_l_entree.st_size);
}

// Who may read the input, as its examination found it.
static LecteursDeLEntree lecteurs_de_l_entree()
{
    LecteursDeLEntree lecteurs{entree_connue, entree_connue ? static_cast<unsigned>(etat_de_l_entree.st_mode) : 0U,
                               false, false, false};
    lire_les_lecteurs_de_l_acl(lecteurs);
    return lecteurs;
}

unsigned permissions_de_la_sortie(const char* nom)
{
    struct stat anterieure {};
    errno = 0;
    const bool a_soi =
        appels.lstat(nom, &anterieure) == 0 && S_ISREG(anterieure.st_mode) && anterieure.st_uid == geteuid();
    return bits_voulus(lecteurs_de_l_entree(), static_cast<unsigned>(masque_de_creation()), a_soi,
                       static_cast<unsigned>(anterieure.st_mode));
}

std::FILE* creer_pour_soi_seul(const char* nom)
{
    errno = 0;
    // Readable by its owner alone until it has its final bits, just before
    // it takes the output's name.
    const int fd = appels.open(nom, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd < 0 ? nullptr : flux_sur(fd, "wb", nom);
}

// Gives the temporary open as `fd` the input's group, where its own is
// another (a folder whose new files take its group, or the running user's
// when the input's is not), as cp -p does: root and the group's members may.
// Says whether the two groups are then the same.
static bool prendre_le_groupe_de_l_entree(int fd)
{
    struct stat etat {};
    errno = 0;
    if (!entree_connue || appels.fstat(fd, &etat) != 0)
        return false;
    if (etat.st_gid == etat_de_l_entree.st_gid)
        return true;
    errno = 0;
    return appels.fchown(fd, static_cast<uid_t>(-1), etat_de_l_entree.st_gid) == 0;
}

// What it gets is droits_donnes's; the order is what keeps the file from
// being more open at any moment than it will be at the end, and than the
// input is. The temporary is created
// for its owner alone and written so. Its group is changed first, while
// nobody else may read it whatever its group. The bits it is to end with
// are then known, and its ACL is set already capped by them: its mask and
// its owner's and others' entries are the final ones, so that no class,
// named or not, gets for a moment what the final bits take back. The mode
// comes last, and only narrows: to the same bits over an ACL, to fewer
// where the ACL could not be kept.
int donner_permissions(std::FILE* flux, unsigned permissions)
{
    const int fd = appels.fileno(flux);
    const bool meme_groupe = prendre_le_groupe_de_l_entree(fd);
    const LecteursDeLEntree lecteurs = lecteurs_de_l_entree();
    bool gardee = true;
    if (const int erreur = donner_l_acl(fd, droits_donnes(permissions, lecteurs, meme_groupe, true).acl, gardee))
        return erreur;
    const unsigned mode = droits_donnes(permissions, lecteurs, meme_groupe, gardee).mode;
    errno = 0;
    return appels.fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : cause();
}

int garder_descripteur(std::FILE* flux)
{
    errno = 0;
    return appels.dup(appels.fileno(flux));
}

void fermer_descripteur(int fd)
{
    appels.close(fd);
}

int renommer_par_dessus(const char* temporaire, const char* nom)
{
    errno = 0;
    return appels.rename(temporaire, nom) == 0 ? 0 : cause();
}

int synchroniser_dossier()
{
    errno = 0;
    const int dossier = appels.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dossier < 0)
        return cause();
    int erreur = jusqu_au_disque(dossier);
    if (erreur == EINVAL || erreur == ENOTSUP)
        erreur = 0;
    appels.close(dossier); // read-only: its close has nothing left to report
    return erreur;
}

bool meme_nom_autre_casse(const char* nom, char* trouve, std::size_t taille)
{
    DIR* dossier = appels.opendir(".");
    if (dossier == nullptr)
        return false;
    bool vu = false;
    while (const dirent* entree = appels.readdir(dossier)) {
        if (strcasecmp(entree->d_name, nom) == 0 && std::strcmp(entree->d_name, nom) != 0) {
            std::snprintf(trouve, taille, "%s", entree->d_name);
            vu = true;
            break;
        }
    }
    appels.closedir(dossier);
    return vu;
}

bool sortie_et_erreurs_sur_le_meme_terminal()
{
    struct stat sortie {};
    struct stat erreurs {};
    return isatty(STDOUT_FILENO) != 0 && isatty(STDERR_FILENO) != 0 && appels.fstat(STDOUT_FILENO, &sortie) == 0 &&
           appels.fstat(STDERR_FILENO, &erreurs) == 0 && sortie.st_rdev == erreurs.st_rdev;
}

bool quelqu_un_peut_repondre()
{
    return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp();
}
