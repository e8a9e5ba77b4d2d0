// The system layer on POSIX systems (Linux first: renameat2, getrandom,
// fdatasync where they are there).
#include "appels.h"
#include "systeme.h"
#include "systeme_interne.h"
#include "temporaire.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/random.h>
#include <sys/xattr.h>
#endif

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
static bool lien_plante(int dossier, uid_t proprietaire)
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

// What lire_le_lien found under a name.
enum class Lien { lu, pas_un_lien, plante, echec };

#if defined(__linux__) && defined(O_PATH)
// A folder on the way, opened only to walk through it.
constexpr int pour_traverser = O_PATH;

// Looks at `nom` in `dossier` as itself and, if it is a link, reads where it
// points into `cible`. The link is opened first and then judged and read
// through that descriptor: what is judged is what is read, whatever stands
// under its name by then.
static Lien lire_le_lien(int dossier, const char* nom, char* cible, std::size_t taille)
{
    errno = 0;
    const int lien = appels.openat(dossier, nom, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (lien < 0)
        return Lien::echec;
    struct stat etat {};
    Lien vu = Lien::echec;
    errno = 0;
    if (appels.fstat(lien, &etat) != 0)
        vu = Lien::echec;
    else if (!S_ISLNK(etat.st_mode))
        vu = Lien::pas_un_lien;
    else if (lien_plante(dossier, etat.st_uid))
        vu = Lien::plante;
    else {
        errno = 0;
        const ssize_t longueur = appels.readlinkat(lien, "", cible, taille - 1);
        if (longueur >= 0) {
            cible[longueur] = '\0';
            vu = Lien::lu;
        }
    }
    const int erreur = errno;
    appels.close(lien); // O_PATH: its close has nothing to report
    errno = erreur;
    return vu;
}
#else
// A folder on the way, opened only to walk through it: where the system has
// no O_PATH, one that may be searched but not read cannot be walked.
#ifdef O_SEARCH
constexpr int pour_traverser = O_SEARCH;
#else
constexpr int pour_traverser = O_RDONLY;
#endif

// Looks at `nom` in `dossier` as itself and, if it is a link, reads where it
// points into `cible`. Without O_PATH the link is looked at by its name and
// then read by its name: between the two, its entry can be swapped by
// whoever may replace it: in a sticky folder its owner, the folder's owner or
// root, whose links are followed anyway; in a folder others may write in that
// is not sticky, any of them.
static Lien lire_le_lien(int dossier, const char* nom, char* cible, std::size_t taille)
{
    struct stat etat {};
    errno = 0;
    if (appels.fstatat(dossier, nom, &etat, AT_SYMLINK_NOFOLLOW) != 0)
        return Lien::echec;
    if (!S_ISLNK(etat.st_mode))
        return Lien::pas_un_lien;
    if (lien_plante(dossier, etat.st_uid))
        return Lien::plante;
    errno = 0;
    const ssize_t longueur = appels.readlinkat(dossier, nom, cible, taille - 1);
    if (longueur < 0)
        return Lien::echec;
    cible[longueur] = '\0';
    return Lien::lu;
}
#endif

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

#ifdef __linux__
// The input's access ACL, as the system stores it, when it has one: who may
// read it beyond its mode bits, which then hold the ACL's mask.
static const char nom_de_l_acl[] = "system.posix_acl_access";
static unsigned char acl_de_l_entree[65536]; // the largest an attribute can be
static ssize_t taille_de_l_acl = -1;         // -1: it has none
static bool acl_inconnue = false;            // it may have one, which could not be read
#endif

static void lire_l_acl(int fd)
{
#ifdef __linux__
    errno = 0;
    taille_de_l_acl = appels.fgetxattr(fd, nom_de_l_acl, acl_de_l_entree, sizeof acl_de_l_entree);
    const int erreur = taille_de_l_acl < 0 ? cause() : 0;
    // No ACL, or a file system without them: the mode bits say it all.
    acl_inconnue = erreur != 0 && erreur != ENODATA && erreur != ENOTSUP;
#else
    (void)fd;
#endif
}

int examiner_l_entree(std::FILE* flux)
{
    errno = 0;
    entree_connue = appels.fstat(appels.fileno(flux), &etat_de_l_entree) == 0;
    if (entree_connue && S_ISDIR(etat_de_l_entree.st_mode))
        return EISDIR;
    lire_l_acl(appels.fileno(flux));
    return 0;
}

long long taille_de_l_entree()
{
    if (!entree_connue || !S_ISREG(etat_de_l_entree.st_mode))
        return -1;
    return static_cast<long long>(etat_de_l_entree.st_size);
}

// The input's mode bits, as far as who may read it goes: none when the
// input, or its ACL, could not be looked at.
static unsigned lecteurs_de_l_entree()
{
#ifdef __linux__
    if (acl_inconnue)
        return 0;
#endif
    return entree_connue ? static_cast<unsigned>(etat_de_l_entree.st_mode) : 0U;
}

#ifdef __linux__
// An ACL entry's tags, as Linux stores them, that it takes here.
constexpr unsigned acl_groupe_proprietaire = 0x04;
constexpr unsigned acl_masque = 0x10;
constexpr unsigned acl_lecture = 4;

// Whether every entry of the input's ACL that has the tag `etiquette` (0:
// any tag) lets read. The attribute is a 4-byte version, then 8 bytes an
// entry: its tag and its bits in 16 bits each, its user or group in 32,
// little-endian whatever the machine.
static bool l_acl_laisse_lire(unsigned etiquette)
{
    for (ssize_t i = 4; i + 8 <= taille_de_l_acl; i += 8) {
        const unsigned tag = acl_de_l_entree[i] | acl_de_l_entree[i + 1] << 8U;
        const unsigned bits = acl_de_l_entree[i + 2] | acl_de_l_entree[i + 3] << 8U;
        if ((etiquette == 0 || tag == etiquette || (tag == acl_masque && etiquette == acl_groupe_proprietaire)) &&
            (bits & acl_lecture) == 0)
            return false;
    }
    return true;
}
#endif

// Whether the input's own group may read it: its group bits, and where it
// has an ACL, that group's entry and the mask.
static bool son_groupe_peut_lire()
{
    if ((lecteurs_de_l_entree() & S_IRGRP) == 0)
        return false;
#ifdef __linux__
    if (taille_de_l_acl >= 0)
        return l_acl_laisse_lire(acl_groupe_proprietaire);
#endif
    return true;
}

unsigned permissions_de_la_sortie(const char* nom)
{
#ifdef __EMSCRIPTEN__
    // Emscripten's umask() answers 0777, whatever it creates files with; in
    // a page there is no other user to keep out.
    const mode_t masque = 022;
#else
    const mode_t masque = umask(0);
    umask(masque);
#endif
    unsigned permissions = 0666U & ~static_cast<unsigned>(masque);
    struct stat anterieure {};
    errno = 0;
    // Only an earlier output of one's own lends its bits: a file someone else
    // left there says nothing of who may read this picture.
    if (appels.lstat(nom, &anterieure) == 0 && S_ISREG(anterieure.st_mode) && anterieure.st_uid == geteuid())
        permissions = static_cast<unsigned>(anterieure.st_mode) & 0777U;
    const unsigned lecteurs = lecteurs_de_l_entree();
    return permissions & ~((S_IRGRP | S_IROTH) & ~lecteurs);
}

int tirer_au_hasard(unsigned char* octets, std::size_t taille)
{
#ifdef __linux__
    while (taille > 0) {
        errno = 0;
        const ssize_t tires = appels.getrandom(octets, taille, 0);
        if (tires < 0 && errno == EINTR)
            continue;
        if (tires <= 0)
            return cause();
        octets += tires;
        taille -= static_cast<std::size_t>(tires);
    }
#else
    // At most 256 bytes a call, and the names need far fewer.
    errno = 0;
    if (taille > 256 || appels.getentropy(octets, taille) != 0)
        return cause();
#endif
    return 0;
}

std::FILE* creer_pour_soi_seul(const char* nom)
{
    errno = 0;
    // Readable by its owner alone until it has its final bits, just before
    // it takes the output's name.
    const int fd = appels.open(nom, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd < 0 ? nullptr : flux_sur(fd, "wb", nom);
}

#ifdef __linux__
// The tags of the entries a change of the bits rewrites.
constexpr unsigned acl_proprietaire = 0x01;
constexpr unsigned acl_autres = 0x20;

// The input's ACL as the output is to have it: its owner's entry, its mask
// (its owning group's entry where it has no mask) and its others' entry
// those of `permissions`, as a change of the bits to `permissions` would
// leave them, so that once set it opens the file to nobody the final bits
// will not. Its named users and groups stay, under that mask.
static const unsigned char* acl_aux_droits_finaux(unsigned permissions)
{
    static unsigned char acl[sizeof acl_de_l_entree];
    std::memcpy(acl, acl_de_l_entree, static_cast<std::size_t>(taille_de_l_acl));
    bool masquee = false;
    for (ssize_t i = 4; i + 8 <= taille_de_l_acl; i += 8)
        masquee = masquee || (acl[i] | acl[i + 1] << 8U) == acl_masque;
    for (ssize_t i = 4; i + 8 <= taille_de_l_acl; i += 8) {
        const unsigned tag = acl[i] | acl[i + 1] << 8U;
        int decalage = -1;
        if (tag == acl_proprietaire)
            decalage = 6;
        else if (tag == acl_masque || (tag == acl_groupe_proprietaire && !masquee))
            decalage = 3;
        else if (tag == acl_autres)
            decalage = 0;
        if (decalage >= 0) {
            acl[i + 2] = static_cast<unsigned char>((permissions >> static_cast<unsigned>(decalage)) & 7U);
            acl[i + 3] = 0;
        }
    }
    return acl;
}
#endif

// Gives the temporary open as `fd` the input's access ACL at the final bits
// `permissions`, or none where the input has none (a new file takes one from
// its folder's default ACL, whose readers the input may refuse; under the
// file's owner-only bits that one lets nobody read yet). Returns 0, or the
// cause of the failure; `sans_acl` says that the file system keeps no ACLs.
static int copier_l_acl(int fd, unsigned permissions, bool& sans_acl)
{
    sans_acl = false;
#ifdef __linux__
    errno = 0;
    int resultat = -1;
    if (taille_de_l_acl >= 0)
        resultat = appels.fsetxattr(fd, nom_de_l_acl, acl_aux_droits_finaux(permissions),
                                    static_cast<std::size_t>(taille_de_l_acl), 0);
    // Most folders hand down no ACL: a look, which changes nothing, says
    // whether there is one to take off (ENODATA: none).
    else if (appels.fgetxattr(fd, nom_de_l_acl, nullptr, 0) >= 0)
        resultat = appels.fremovexattr(fd, nom_de_l_acl);
    const int erreur = resultat == 0 ? 0 : cause();
    sans_acl = erreur == ENOTSUP;
    return erreur == ENOTSUP || erreur == ENODATA ? 0 : erreur;
#else
    (void)fd;
    (void)permissions;
    return 0;
#endif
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

// The order is what keeps the file from being more open at any moment than
// it will be at the end, and than the input is. The temporary is created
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
    // Under another group, the input's group falls among the others: they
    // read only if it may; and that other group reads only if everyone may.
    if (!meme_groupe) {
        if (!son_groupe_peut_lire())
            permissions &= ~static_cast<unsigned>(S_IROTH);
        if ((permissions & S_IROTH) == 0)
            permissions &= ~static_cast<unsigned>(S_IRGRP);
    }
    bool sans_acl = false;
    if (const int erreur = copier_l_acl(fd, permissions, sans_acl))
        return erreur;
#ifdef __linux__
    // The input's ACL may refuse its owning group what its mode bits (then
    // its mask) grant, and refuse named users and groups what it grants
    // everyone else: without it, the group gets no read bit, and the others
    // one only if every entry lets read.
    if (sans_acl && taille_de_l_acl >= 0) {
        permissions &= ~static_cast<unsigned>(S_IRGRP);
        if (!l_acl_laisse_lire(0))
            permissions &= ~static_cast<unsigned>(S_IROTH);
    }
#else
    (void)sans_acl;
#endif
    errno = 0;
    return appels.fchmod(fd, static_cast<mode_t>(permissions)) == 0 ? 0 : cause();
}

int garder_descripteur(std::FILE* flux)
{
    errno = 0;
    return appels.dup(appels.fileno(flux));
}

// Puts what was written through `fd` on the disk itself: fsync, but on
// macOS, whose fsync leaves it in the drive's own cache, F_FULLFSYNC, which
// asks the drive to write it out; a file system that cannot (ENOTSUP,
// EINVAL) gets fsync's promise. Returns 0, or the cause of the failure.
static int jusqu_au_disque(int fd)
{
#if !defined(__linux__) && defined(F_FULLFSYNC)
    errno = 0;
    if (appels.fcntl(fd, F_FULLFSYNC) == 0)
        return 0;
    const int erreur = cause();
    if (erreur != ENOTSUP && erreur != EINVAL)
        return erreur;
#endif
    errno = 0;
    return appels.fsync(fd) == 0 ? 0 : cause();
}

int synchroniser_descripteur(int fd)
{
#ifdef __linux__
    errno = 0;
    return appels.fdatasync(fd) == 0 ? 0 : cause();
#else
    return jusqu_au_disque(fd);
#endif
}

void fermer_descripteur(int fd)
{
    appels.close(fd);
}

int renommer_si_libre(const char* temporaire, const char* nom, int& reste)
{
    errno = 0;
#ifdef __linux__
    int erreur = appels.renameat2(AT_FDCWD, temporaire, AT_FDCWD, nom, RENAME_NOREPLACE) == 0 ? 0 : cause();
    // A file system (or a kernel) without this rename cannot tell: replace durably.
    if (erreur == EINVAL || erreur == ENOSYS || erreur == ENOTSUP)
        erreur = EEXIST;
    (void)reste;
#else
    // A second name, which fails on anything standing there; then the first
    // goes. Once the second exists the output is in place, whatever the
    // removal of the first does.
    int erreur = appels.link(temporaire, nom) == 0 ? 0 : cause();
    if (erreur == EPERM || erreur == ENOTSUP || erreur == EOPNOTSUPP || erreur == EMLINK)
        erreur = EEXIST;
    if (erreur == 0) {
        errno = 0;
        reste = appels.unlink(temporaire) == 0 ? 0 : cause();
    }
#endif
    return erreur;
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
