// The real programs, run as a user runs them: each row of a table in a fresh
// working directory, with standard input closed to the terminal, checking the
// console output byte for byte, the exit status, the output file and that
// nothing else in the directory changed; some rows again under memcheck.
#include "harnais.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// What stands under the input's name when it is not a file, or beside it.
enum class Autre {
    rien,
    dossier,
    lien_en_boucle,
    en_minuscules,
    fifo,                            // a FIFO, which a writer started beside the program fills with the input
    lien_vers_un_prive,              // a link to a file outside the folder, 0640, that holds the input
    lien_plante,                     // a link of nobody's to a file of a private folder outside, that holds the input
    lien_a_soi,                      // the same link, the running user's own
    lien_du_proprietaire_du_dossier, // the same link, nobody's, in a working folder of nobody's
    // A link of one's own to ../partage/ballon.BMP, a link in a folder beside
    // that everyone may write in (sticky), to ../prive/photo.BMP, that holds
    // the input: the second link is
    chaine_vers_un_lien_plante,       // nobody's, in a folder of the running user's
    chaine_a_soi,                     // the running user's own
    chaine_du_proprietaire_du_dossier // nobody's, in a folder of nobody's
};
// What stands under the output's name before the run, or beside it.
enum class Avant {
    rien,
    ancien_fichier,
    ancien_en_0640,
    ancien_d_un_autre, // owned by nobody, 0666
    dossier,
    lien_vers_entree,
    lien_dur_vers_entree,
    lien_dev_full,
    noms_plantes // files under the names one would guess from the next pids (`<output>.<pid>-<n>.tmp`)
};
// Limits the run is started under (prlimit); RLIM_INFINITY: none.
struct Limite {
    rlim_t memoire = RLIM_INFINITY; // address space
    rlim_t fichier = RLIM_INFINITY; // the size of any file it writes
};

constexpr Limite sans_limite{};

// Permission bits: of the input, of the run's umask and of the output.
struct Droits {
    unsigned entree = 0;                     // 0: as the test wrote it
    int masque = -1;                         // -1: the test's own umask
    unsigned attendus = 0;                   // 0: not checked (but see ancien_en_0640)
    unsigned dossier = 0;                    // the working folder's, during the run; 0: as made
    bool en_nobody = false;                  // run as the user nobody, when the test runs as root
    bool dossier_d_un_autre_groupe = false;  // setgid, of nobody's group: new files take that group
    bool entree_du_groupe_de_nobody = false; // the input's group is nobody's, not the running user's
};

// Access control lists beyond the permission bits (Linux).
enum class Acl {
    aucune,
    de_l_entree,                 // the input's: user nobody may read it, its owning group may not
    defaut_du_dossier,           // the folder's default: user nobody may read new files
    refusee_au_groupe_de_nobody, // the input's: nobody's group may not read it, its owning group and others may
    refusee_a_nobody,            // the input's: user nobody may not read it, its owning group and others may
    refusee_a_son_groupe         // the input's: its owning group may not read it, though its mask and others may
};

// The bits of a row: the input's, the run's umask, the output's.
constexpr Droits bits(unsigned entree, int masque, unsigned attendus)
{
    return {entree, masque, attendus};
}
// A row run in a working folder of mode `mode`.
constexpr Droits dossier_en(unsigned mode)
{
    Droits d;
    d.dossier = mode;
    return d;
}
// `d` run as the user nobody.
constexpr Droits par_nobody(Droits d)
{
    d.en_nobody = true;
    return d;
}
// `d` in a setgid folder of nobody's group.
constexpr Droits sous_setgid_de_nobody(Droits d)
{
    d.dossier_d_un_autre_groupe = true;
    return d;
}
// `d` with an input of nobody's group.
constexpr Droits de_groupe_nobody(Droits d)
{
    d.entree_du_groupe_de_nobody = true;
    return d;
}

// A folder everyone may write in, sticky, as /tmp.
constexpr Droits dossier_partage = dossier_en(01777);
// A folder everyone may write in, not sticky.
constexpr Droits dossier_ouvert = dossier_en(0777);
// A team's folder: its group may write in it, and its new files take that group.
constexpr Droits dossier_d_equipe = dossier_en(02775);
// Run as nobody in a folder one may write in but not read.
constexpr Droits en_nobody_dans_un_dossier_en_0333 = par_nobody(dossier_en(0333));
// A 0640 input, in a setgid folder of another group: the output takes the
// input's group back, and its bits.
constexpr Droits dans_un_dossier_d_un_autre_groupe = sous_setgid_de_nobody(bits(0640, 022, 0640));
// A 0604 input of nobody's group: nobody's group may not read it, everyone else may.
constexpr Droits refusee_a_son_groupe = de_groupe_nobody(bits(0604, 022, 0604));
// The same, where the output cannot take the input's group: the others lose their read bit.
constexpr Droits refusee_a_son_groupe_qui_n_est_pas_rendu = de_groupe_nobody(bits(0604, 022, 0600));

// A row: its name and input, then what it sets of the rest by name (the
// setters below), the rest keeping what a plain run has.
struct Cas {
    const char* nom;
    std::optional<Octets> entree; // the content of ballon.BMP, if it is a file
    Avant avant = Avant::rien;
    int statut = 0;
    const char* erreurs = ""; // the whole of standard error, '@' standing for the output's name and '#' for the pid
    Apres apres = Apres::filtree;
    const char* panne = nullptr;   // PANNE for the build with the fault injector; null: the real program
    const char* console = nullptr; // the whole of standard output; null: the four usual lines
    Autre autre = Autre::rien;     // what else may stand under the input's name, or beside it
    Limite limite = sans_limite;
    const char* tuyau = nullptr; // the command standard output is piped into; null: a file
    std::vector<std::string> arguments = {};
    Droits droits = {};
    Acl acl = Acl::aucune;

    // What stands under the output's name, or the input's, before the run;
    // what the run leaves; its limits, bits and ACL.
    [[nodiscard]] Cas avec(Avant a) const { return pose(&Cas::avant, a); }
    [[nodiscard]] Cas avec(Autre a) const { return pose(&Cas::autre, a); }
    [[nodiscard]] Cas avec(Apres a) const { return pose(&Cas::apres, a); }
    [[nodiscard]] Cas avec(Limite l) const { return pose(&Cas::limite, l); }
    [[nodiscard]] Cas avec(const Droits& d) const { return pose(&Cas::droits, d); }
    [[nodiscard]] Cas avec(Acl a) const { return pose(&Cas::acl, a); }
    // The run fails (status 1) with `lignes` on standard error, or succeeds with them.
    [[nodiscard]] Cas echoue(const char* lignes) const { return pose(&Cas::statut, 1).pose(&Cas::erreurs, lignes); }
    [[nodiscard]] Cas previent(const char* lignes) const { return pose(&Cas::erreurs, lignes); }
    // Run by the build with the fault injector, under PANNE=`p`.
    [[nodiscard]] Cas en_panne(const char* p) const { return pose(&Cas::panne, p); }
    // Standard output is `lignes`, in whole.
    [[nodiscard]] Cas montre(const char* lignes) const { return pose(&Cas::console, lignes); }
    // Standard output is piped into `commande`, which shows `lignes` of it.
    [[nodiscard]] Cas dans_un_tuyau(const char* commande, const char* lignes) const
    {
        return pose(&Cas::tuyau, commande).pose(&Cas::console, lignes);
    }
    [[nodiscard]] Cas avec_arguments(std::vector<std::string> a) const { return pose(&Cas::arguments, std::move(a)); }

private:
    template <class T> [[nodiscard]] Cas pose(T Cas::*champ, T valeur) const
    {
        Cas c = *this;
        c.*champ = std::move(valeur);
        return c;
    }
};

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

// The first bytes of a PNG, a JPEG and a GIF file, padded to the length of
// a small real one: their size fields read as 168 642 382, 268 493 055 and
// 1 631 139 910.
Octets renomme(Octets debut, std::size_t longueur)
{
    debut.resize(longueur, 0x42);
    return debut;
}
const Octets png_renomme =
    renomme({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'}, 7381);
const Octets jpeg_renomme =
    renomme({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1}, 259494);
const Octets gif_renomme = renomme({'G', 'I', 'F', '8', '9', 'a', 0x40, 1, 0xF0, 0, 0xF7, 0, 0, 0, 0}, 4096);
// Other formats whose size field reads as fewer bytes than they hold: only
// their first bytes tell them (a TIFF whose first directory is at 8, as most
// writers put it, reads as 524 330), and two whose size field asks for more.
const Octets tiff_renomme = renomme({0x49, 0x49, 0x2A, 0, 8, 0, 0, 0}, 786560);
const Octets tiff_grand_boutiste_renomme = renomme({0x4D, 0x4D, 0, 0x2A, 0, 0, 0, 8}, 12000);
const Octets orf_renomme = renomme({'I', 'I', 'R', 'O', 8, 0, 0, 0}, 600000);
const Octets webp_renomme = renomme({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 18000);
const Octets jpeg_xl_renomme = renomme({0xFF, 0x0A, 0x10, 0, 0, 0}, 100);
const Octets ico_renomme = renomme({0, 0, 1, 0, 1, 0, 16, 16, 0, 0}, 70000);
const Octets heif_renomme = renomme({0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}, 4096);
// Longer than its size field (16 798 544 bytes), so that only its first
// bytes tell it.
const Octets psd_renomme = renomme({'8', 'B', 'P', 'S', 0, 1}, 16798544 + 1000);
// Starts as no known format does, and its size field reads as 1 610 612 736.
const Octets inconnu_renomme = renomme({'Z', 'X', 0, 0, 0, 0x60}, 4096);
const char* const pas_une_image_bmp =
    "ballon.BMP n'est pas une image BMP : convertissez-la d'abord en BMP (voir README, \"Your own picture\")\n";

// A link someone else planted, refused.
const char* const lien_plante_refuse = "impossible d'ouvrir ballon.BMP : Permission denied (lien symbolique d'un autre "
                                       "utilisateur dans un dossier ou chacun peut ecrire)\n";

// Another picture renamed ballon.BMP, over an earlier output: refused, and
// the earlier output left as it was.
Cas pas_une_bmp(const char* nom, Octets octets)
{
    return Cas{nom, std::move(octets)}.avec(Avant::ancien_fichier).echoue(pas_une_image_bmp).avec(Apres::comme_avant);
}

// 1 GiB of address space: room for qemu-user itself, too little for a 2 GiB buffer.
constexpr Limite un_gio_d_adresses{1u << 30, RLIM_INFINITY};

const char* const pas_bm = "attention : ballon.BMP ne commence pas par \"BM\", ce n'est sans doute pas une image BMP\n";

const Cas cas[] = {
    // The normal road, and the header's fields taken literally.
    Cas{"image_4x2", image_4x2},
    Cas{"entree_fifo", image_4x2}.avec(Autre::fifo),
    Cas{"image_1x1_avec_bourrage", image_bmp(1, 1)},
    Cas{"image_5x3_avec_bourrage", image_bmp(5, 3)},
    Cas{"sortie_existante_remplacee", image_4x2}.avec(Avant::ancien_fichier),
    Cas{"permissions_de_la_sortie_gardees", image_4x2}.avec(Avant::ancien_en_0640),
    // Never more readable than the input, whatever stood under the output's name.
    Cas{"entree_en_0600", image_4x2}.avec(bits(0600, 022, 0600)),
    Cas{"premiere_sortie_umask_022", image_4x2}.avec(bits(0644, 022, 0644)),
    Cas{"premiere_sortie_umask_077", image_4x2}.avec(bits(0644, 077, 0600)),
    Cas{"sortie_d_un_autre_proprietaire", image_4x2}.avec(Avant::ancien_d_un_autre).avec(bits(0644, 022, 0644)),
    Cas{"lien_vers_un_fichier_prive", image_4x2}
        .avec(Avant::ancien_d_un_autre)
        .avec(Autre::lien_vers_un_prive)
        .avec(bits(0, 077, 0600)),
    // In a folder everyone may write in (sticky, as /tmp), a link that
    // someone else planted under the input's name is not followed, whatever
    // the system is set to; one's own is.
    Cas{"lien_plante_dans_un_dossier_partage", image_4x2}
        .avec(Autre::lien_plante)
        .echoue(lien_plante_refuse)
        .avec(Apres::comme_avant)
        .montre(erreur_puis_fin)
        .avec(dossier_partage),
    Cas{"lien_a_soi_dans_un_dossier_partage", image_4x2}.avec(Autre::lien_a_soi).avec(dossier_partage),
    // So it is in every folder someone else may write in, sticky or not:
    // everyone, or a team's group; the folder owner's own link is followed.
    Cas{"lien_plante_dans_un_dossier_ouvert", image_4x2}
        .avec(Avant::ancien_fichier)
        .avec(Autre::lien_plante)
        .echoue(lien_plante_refuse)
        .avec(Apres::comme_avant)
        .montre(erreur_puis_fin)
        .avec(dossier_ouvert),
    Cas{"lien_plante_dans_un_dossier_d_equipe", image_4x2}
        .avec(Autre::lien_plante)
        .echoue(lien_plante_refuse)
        .avec(Apres::comme_avant)
        .montre(erreur_puis_fin)
        .avec(dossier_d_equipe),
    Cas{"lien_a_soi_dans_un_dossier_ouvert", image_4x2}.avec(Autre::lien_a_soi).avec(dossier_ouvert),
    Cas{"lien_a_soi_dans_un_dossier_d_equipe", image_4x2}.avec(Autre::lien_a_soi).avec(dossier_d_equipe),
    Cas{"lien_du_proprietaire_d_un_dossier_ouvert", image_4x2}
        .avec(Autre::lien_du_proprietaire_du_dossier)
        .avec(dossier_ouvert),
    // Every link of a chain is judged so: one's own link to a planted one is
    // refused; a chain of one's own, or through the folder owner's own link, is
    // followed, each relative target from its link's folder.
    Cas{"lien_a_soi_vers_un_lien_plante", image_4x2}
        .avec(Avant::ancien_fichier)
        .avec(Autre::chaine_vers_un_lien_plante)
        .echoue(lien_plante_refuse)
        .avec(Apres::comme_avant)
        .montre(erreur_puis_fin),
    Cas{"chaine_de_liens_a_soi", image_4x2}.avec(Autre::chaine_a_soi),
    Cas{"lien_du_proprietaire_du_dossier_partage", image_4x2}.avec(Autre::chaine_du_proprietaire_du_dossier),
    // The ACLs, as far as they go: the input's is the output's, a folder's
    // default lends no reader, and a file system without ACLs costs the group.
    Cas{"acl_de_l_entree", image_4x2}.avec(bits(0600, 022, 0640)).avec(Acl::de_l_entree),
    Cas{"acl_par_defaut_du_dossier", image_4x2}.avec(bits(0640, 022, 0640)).avec(Acl::defaut_du_dossier),
    Cas{"acl_sans_systeme_pour_elles", image_4x2}
        .en_panne("acl:2:ENOTSUP")
        .avec(bits(0600, 022, 0600))
        .avec(Acl::de_l_entree),
    // An ACL that cannot be kept and refuses a named user: the others get
    // no read bit, as that user would be among them.
    Cas{"acl_refusant_un_utilisateur_sans_systeme_pour_elles", image_4x2}
        .en_panne("acl:2:ENOTSUP")
        .avec(bits(0, 022, 0600))
        .avec(Acl::refusee_a_nobody),
    // A folder whose new files take another group: the output takes the
    // input's group back, so that whoever the input's ACL or bits refuse
    // stays refused.
    Cas{"dossier_d_un_autre_groupe", image_4x2}.avec(dans_un_dossier_d_un_autre_groupe),
    Cas{"acl_refusant_le_groupe_du_dossier", image_4x2}
        .avec(sous_setgid_de_nobody(bits(0, 022, 0644)))
        .avec(Acl::refusee_au_groupe_de_nobody),
    // An input of a group the running user's new files do not take: the
    // output takes it too, lest that group's members read it as others.
    Cas{"entree_refusee_a_son_groupe", image_4x2}.avec(refusee_a_son_groupe),
    Cas{"groupe_de_l_entree_refuse_a_la_sortie", image_4x2}
        .en_panne("groupe:1:EPERM")
        .avec(refusee_a_son_groupe_qui_n_est_pas_rendu),
    // Where the input's group may read it but others may not, that group,
    // among the output's others, takes the others' read bit with it.
    Cas{"groupe_de_l_entree_en_0640_refuse_a_la_sortie", image_4x2}
        .en_panne("groupe:1:EPERM")
        .avec(de_groupe_nobody(bits(0640, 022, 0600))),
    // So it does where the input's ACL refuses its own group what its mask grants.
    Cas{"acl_refusant_son_groupe_refuse_a_la_sortie", image_4x2}
        .en_panne("groupe:1:EPERM")
        .avec(de_groupe_nobody(bits(0, 022, 0600)))
        .avec(Acl::refusee_a_son_groupe),
    // Names planted where a temporary named after the pid would go block nothing.
    Cas{"noms_plantes", image_4x2}.avec(Avant::noms_plantes),
    // A folder one may write in but not read cannot be synced, and that is no failure.
    Cas{"dossier_en_ecriture_seule", image_4x2}
        .avec(Avant::ancien_fichier)
        .previent("attention : impossible de synchroniser le dossier de @ : Permission denied\n")
        .avec(en_nobody_dans_un_dossier_en_0333),
    Cas{"debut_0", avec_champs(image_4x2, 78, 0)},
    Cas{"debut_apres_la_fin", avec_champs(image_4x2, 78, 1000)},
    Cas{"debut_80000000", avec_champs(image_4x2, 78, 0x80000000)},
    // Any argument but the usage's and the version's is not read, and said so.
    Cas{"arguments_ignores", image_4x2}
        .previent("attention : arguments non lus (le programme lit toujours ballon.BMP) : autre.BMP -x\n")
        .avec_arguments({"autre.BMP", "-x"}),
    // A link under the output's name is replaced by the new file, never written through.
    Cas{"lien_symbolique_vers_l_entree", image_4x2}.avec(Avant::lien_vers_entree),
    Cas{"lien_dur_vers_l_entree", image_4x2}.avec(Avant::lien_dur_vers_entree),
    Cas{"lien_vers_dev_full", image_4x2}.avec(Avant::lien_dev_full),
    // A console that goes away does not stop the save.
    Cas{"console_vers_true", image_4x2}.dans_un_tuyau("true", ""),
    Cas{"console_vers_head_c_1", image_4x2}.dans_un_tuyau("head -c 1", "f"),
    // Odd headers: the run completes and says what it found.
    Cas{"fichier_vide", Octets{}}.previent(pas_bm),
    Cas{"entete_coupe", Octets{'B', 'M', 0x10, 0, 0, 0, 0x0A}}.previent(
        "attention : ballon.BMP est plus court que sa taille de 16 octets : 9 octets nuls ajoutes\n"),
    Cas{"fichier_plus_long_que_sa_taille", prolongee(image_4x2, 10)}.previent(
        "attention : ballon.BMP est plus long que sa taille de 78 octets : 10 octets laisses de cote\n"),
    Cas{"taille_C8_au_dela_du_fichier", avec_champs(image_4x2, 0xC8, 54)}.previent(
        "attention : ballon.BMP est plus court que sa taille de 200 octets : 122 octets nuls ajoutes\n"),
    Cas{"taille_de_3_Mio_au_dela_du_fichier", avec_champs(image_4x2, 3u << 20, 54)}.previent(
        "attention : ballon.BMP est plus court que sa taille de 3145728 octets : 3145650 octets nuls ajoutes\n"),
    Cas{"taille_0", avec_champs(image_4x2, 0, 54)}.previent(
        "attention : ballon.BMP est plus long que sa taille de 0 octets : 78 octets laisses de cote\n"),
    Cas{"seul_le_premier_octet_n_est_pas_B", avec_octet(image_4x2, 0, 'A')}.previent(pas_bm),
    Cas{"seul_le_second_octet_n_est_pas_M", avec_octet(image_4x2, 1, 'X')}.previent(pas_bm),
    // Without "BM" but long enough for its size field: processed, with the warning.
    Cas{"sans_bm_mais_entier", avec_octet(avec_octet(image_4x2, 0, 'P'), 1, 'K')}.previent(pas_bm),
    // Failures: exit 1, one line on standard error, and any earlier output left as it was.
    // Another picture renamed ballon.BMP: no "BM", and far shorter than its size field.
    pas_une_bmp("png_renomme", png_renomme),
    pas_une_bmp("jpeg_renomme", jpeg_renomme),
    Cas{"gif_renomme", gif_renomme}.echoue(pas_une_image_bmp).avec(Apres::comme_avant),
    // Another format's first bytes, whatever its length and size field.
    pas_une_bmp("tiff_renomme", tiff_renomme),
    pas_une_bmp("tiff_grand_boutiste_renomme", tiff_grand_boutiste_renomme),
    pas_une_bmp("orf_renomme", orf_renomme),
    pas_une_bmp("webp_renomme", webp_renomme),
    pas_une_bmp("jpeg_xl_renomme", jpeg_xl_renomme),
    pas_une_bmp("ico_renomme", ico_renomme),
    pas_une_bmp("heif_renomme", heif_renomme),
    pas_une_bmp("psd_renomme", psd_renomme),
    // Its size field asks for more than the address space allows: the
    // refusal comes before any buffer of that size.
    pas_une_bmp("gif_renomme_sous_une_limite_de_memoire", gif_renomme).avec(un_gio_d_adresses),
    pas_une_bmp("png_renomme_dans_une_fifo", png_renomme).avec(Autre::fifo),
    // In a FIFO, whose length is known only once read, the refusal comes
    // before any buffer of its size field's size too.
    pas_une_bmp("gif_renomme_dans_une_fifo_sous_une_limite_de_memoire", gif_renomme)
        .avec(Autre::fifo)
        .avec(un_gio_d_adresses),
    // The same paths for a file of no known signature, which only its
    // length tells: its size field asks for 1.5 GiB.
    pas_une_bmp("inconnu_renomme", inconnu_renomme),
    pas_une_bmp("inconnu_sous_une_limite_de_memoire", inconnu_renomme).avec(un_gio_d_adresses),
    pas_une_bmp("inconnu_dans_une_fifo", inconnu_renomme).avec(Autre::fifo),
    pas_une_bmp("inconnu_dans_une_fifo_sous_une_limite_de_memoire", inconnu_renomme)
        .avec(Autre::fifo)
        .avec(un_gio_d_adresses),
    pas_une_bmp("texte_de_6_octets_dans_une_fifo", Octets{'h', 'e', 'l', 'l', 'o', '\n'}).avec(Autre::fifo),
    // Shorter than the header: a line of text is no picture either (its
    // size field, made of "llo\n", reads as 175 074 412 bytes).
    pas_une_bmp("texte_de_6_octets", Octets{'h', 'e', 'l', 'l', 'o', '\n'}),
    Cas{"sans_bm_de_7_octets", Octets{'P', 'K', 0x10, 0, 0, 0, 0x0A}}
        .echoue(pas_une_image_bmp)
        .avec(Apres::comme_avant),
    Cas{"sans_bm_de_13_octets", renomme({'G', 'I', 'F', '8', '9', 'a', 0x40, 1, 0xF0, 0x7F}, 13)}
        .echoue(pas_une_image_bmp)
        .avec(Apres::comme_avant),
    Cas{"taille_FFFFFFFF", avec_champs(image_4x2, 0xFFFFFFFF, 54)}
        .avec(Avant::ancien_fichier)
        .echoue("taille hors limites dans ballon.BMP : -1 (image de 2 Gio ou plus, ou en-tete abime)\n")
        .avec(Apres::comme_avant),
    Cas{"taille_de_3_Gio", avec_champs(image_4x2, 3221225526u, 54)}
        .avec(Avant::ancien_fichier)
        .echoue("taille hors limites dans ballon.BMP : -1073741770 (image de 2 Gio ou plus, ou en-tete abime)\n")
        .avec(Apres::comme_avant),
    Cas{"deux_champs_au_dela_de_2_puissance_31", avec_champs(image_4x2, 0x80000000, 0xFFFFFFF0)}
        .echoue("taille hors limites dans ballon.BMP : -2147483648 (image de 2 Gio ou plus, ou en-tete abime)\n")
        .avec(Apres::comme_avant),
    Cas{"entree_absente", std::nullopt}
        .echoue("impossible d'ouvrir ballon.BMP : No such file or directory\n")
        .avec(Apres::comme_avant)
        .montre(erreur_puis_fin),
    Cas{"entree_absente_sortie_existante", std::nullopt}
        .avec(Avant::ancien_fichier)
        .echoue("impossible d'ouvrir ballon.BMP : No such file or directory\n")
        .avec(Apres::comme_avant)
        .montre(erreur_puis_fin),
    Cas{"entree_en_minuscules", std::nullopt}
        .avec(Autre::en_minuscules)
        .echoue("impossible d'ouvrir ballon.BMP : No such file or directory"
                " (le dossier contient ballon.bmp, mais le nom doit etre exactement \"ballon.BMP\")\n")
        .avec(Apres::comme_avant)
        .montre(erreur_puis_fin),
    Cas{"entree_lien_en_boucle", std::nullopt}
        .avec(Autre::lien_en_boucle)
        .echoue("impossible d'ouvrir ballon.BMP : Too many levels of symbolic links\n")
        .avec(Apres::comme_avant)
        .montre(erreur_puis_fin),
    Cas{"entree_est_un_dossier", std::nullopt}
        .avec(Avant::ancien_fichier)
        .avec(Autre::dossier)
        .echoue("impossible d'ouvrir ballon.BMP : Is a directory\n")
        .avec(Apres::comme_avant)
        .montre(erreur_puis_fin),
    Cas{"lecture_en_panne_au_milieu", image_256x256}
        .avec(Avant::ancien_fichier)
        .echoue("erreur de lecture de ballon.BMP : Input/output error\n")
        .avec(Apres::comme_avant)
        .en_panne("lire:2:EIO"),
    // Too little address space for the 2 GiB buffer.
    Cas{"memoire_insuffisante", avec_champs(image_4x2, 0x7FFFFFF0, 54)}
        .avec(Avant::ancien_fichier)
        .echoue("impossible de charger ballon.BMP : Cannot allocate memory\n")
        .avec(Apres::comme_avant)
        .avec(un_gio_d_adresses),
    Cas{"creation_en_panne", image_4x2}
        .avec(Avant::ancien_fichier)
        .echoue("impossible de creer @ : Input/output error\n")
        .avec(Apres::comme_avant)
        .en_panne("creer:1:EIO"),
    Cas{"disque_plein", image_256x256}
        .avec(Avant::ancien_fichier)
        .echoue("erreur d'ecriture de @ : No space left on device\n")
        .avec(Apres::comme_avant)
        .en_panne("ecrire:1:ENOSPC"),
    // A file-size limit makes the write fail instead of killing the run.
    Cas{"limite_de_taille_de_fichier", image_256x256}
        .avec(Avant::ancien_fichier)
        .echoue("erreur d'ecriture de @ : File too large\n")
        .avec(Apres::comme_avant)
        .avec(Limite{RLIM_INFINITY, 65536}),
    Cas{"limites_de_memoire_et_de_taille", image_256x256}
        .avec(Avant::ancien_fichier)
        .echoue("erreur d'ecriture de @ : File too large\n")
        .avec(Apres::comme_avant)
        .avec(Limite{1u << 30, 65536}),
    // With nothing to replace there is no sync, so a small picture reaches the disk at the close.
    Cas{"disque_plein_a_la_fermeture", image_4x2}
        .echoue("erreur d'ecriture de @ : No space left on device\n")
        .avec(Apres::comme_avant)
        .en_panne("ecrire:1:ENOSPC"),
    Cas{"suppression_en_panne_apres_disque_plein", image_256x256}
        .avec(Avant::ancien_fichier)
        .echoue("erreur d'ecriture de @ : No space left on device\nimpossible de supprimer # : Input/output error\n")
        .avec(Apres::temporaire_laisse)
        .en_panne("ecrire:1:ENOSPC,supprimer:1:EIO"),
    // The second close: the input, then the temporary.
    Cas{"fermeture_en_panne", image_4x2}
        .avec(Avant::ancien_fichier)
        .echoue("erreur d'ecriture de @ : Input/output error\n")
        .avec(Apres::comme_avant)
        .en_panne("fermer:2:EIO"),
    Cas{"synchronisation_en_panne", image_4x2}
        .avec(Avant::ancien_fichier)
        .echoue("erreur d'ecriture de @ : Input/output error\n")
        .avec(Apres::comme_avant)
        .en_panne("synchroniser:1:EIO"),
    // Once the new output has taken the name, a folder that cannot be put on disk still fails the run.
    Cas{"dossier_non_synchronise", image_4x2}
        .avec(Avant::ancien_fichier)
        .echoue("erreur de synchronisation du dossier de @ : Input/output error\n")
        .en_panne("synchroniser:2:EIO"),
    Cas{"dossier_sans_synchronisation_possible", image_4x2}
        .avec(Avant::ancien_fichier)
        .en_panne("synchroniser:2:EINVAL"),
    Cas{"remplacement_en_panne", image_4x2}
        .avec(Avant::ancien_fichier)
        .echoue("impossible de remplacer @ : Input/output error\n")
        .avec(Apres::comme_avant)
        .en_panne("renommer:1:EIO"),
    Cas{"sortie_est_un_dossier", image_4x2}
        .avec(Avant::dossier)
        .echoue("impossible de remplacer @ : Is a directory\n")
        .avec(Apres::comme_avant),
};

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
        if (e->droits != 0)
            attendu.droits.attendus = e->droits;
    }
    return attendu;
}

using Parametre = AvecProgramme<Cas>;

class Programmes : public DansUnDossier<Parametre> {};

std::string attendu_console(const Cas& c)
{
    if (c.console != nullptr)
        return c.console;
    const Octets entree = c.entree.value_or(Octets{});
    return console(champ(entree, 2), champ(entree, 10));
}

// Whether `a` is one of the chains of links through a shared folder.
bool chaine(Autre a)
{
    return a == Autre::chaine_vers_un_lien_plante || a == Autre::chaine_a_soi ||
           a == Autre::chaine_du_proprietaire_du_dossier;
}

// Whether this test runs as root, as the rows that need another user's files must.
bool en_root()
{
    return geteuid() == 0;
}

// Gives `chemin` (not what a link there points to) to nobody.
void donner_a_nobody(const fs::path& chemin)
{
    ASSERT_NE(nobody(), nullptr) << "no user nobody here";
    ASSERT_EQ(lchown(chemin.c_str(), nobody()->pw_uid, nobody()->pw_gid), 0) << chemin;
}

// The user nobody may read; the owning group may not; the mask lets read.
Octets acl_pour_nobody(std::uint32_t groupe, std::uint32_t masque, std::uint32_t autres)
{
    return acl_posix({{0x01, 6, sans_id},
                      {0x02, 4, nobody()->pw_uid},
                      {0x04, groupe, sans_id},
                      {0x10, masque, sans_id},
                      {0x20, autres, sans_id}});
}

const char* const acl_d_acces = "system.posix_acl_access";

// The access ACL of `chemin`, or nothing when it has none.
std::optional<Octets> acl_de(const fs::path& chemin)
{
    Octets octets(4096);
    const ssize_t lus = getxattr(chemin.c_str(), acl_d_acces, octets.data(), octets.size());
    if (lus < 0)
        return std::nullopt;
    octets.resize(static_cast<std::size_t>(lus));
    return octets;
}

// The ACL `acl` as a change of the bits to those of `chemin` leaves it: its
// owner's entry, its mask (its group's entry where it has none) and its
// others' entry are those bits.
Octets aux_droits_de(Octets acl, const fs::path& chemin)
{
    const auto bits_du_fichier = static_cast<unsigned>(fs::symlink_status(chemin).permissions());
    bool masquee = false;
    for (std::size_t i = 4; i + 8 <= acl.size(); i += 8)
        masquee = masquee || acl[i] == 0x10;
    for (std::size_t i = 4; i + 8 <= acl.size(); i += 8) {
        const unsigned tag = acl[i] | acl[i + 1] << 8U;
        if (tag == 0x01)
            acl[i + 2] = static_cast<unsigned char>(bits_du_fichier >> 6U & 7U);
        if (tag == 0x10 || (tag == 0x04 && !masquee))
            acl[i + 2] = static_cast<unsigned char>(bits_du_fichier >> 3U & 7U);
        if (tag == 0x20)
            acl[i + 2] = static_cast<unsigned char>(bits_du_fichier & 7U);
    }
    return acl;
}

void donner_une_acl(const fs::path& chemin, const char* attribut, const Octets& acl)
{
    ASSERT_EQ(setxattr(chemin.c_str(), attribut, acl.data(), acl.size(), 0), 0)
        << chemin << ": " << std::strerror(errno);
}

// The names one would guess for a temporary named after the pid,
// `<output>.<pid>-<n>.tmp` with n below 100, for the next pids this system
// will hand out.
std::vector<std::string> noms_a_planter(const Programme& p)
{
    std::ifstream dernier("/proc/sys/kernel/ns_last_pid");
    long pid = 0;
    dernier >> pid;
    std::vector<std::string> noms;
    for (long suivant = pid + 1; suivant <= pid + 60; ++suivant)
        for (int n = 0; n < 100; ++n)
            noms.push_back(std::string(p.sortie) + "." + std::to_string(suivant) + "-" + std::to_string(n) + ".tmp");
    return noms;
}

void preparer(const Programme& p, const Cas& c, const fs::path& travail)
{
    const fs::path entree = travail / "ballon.BMP";
    const fs::path sortie = travail / p.sortie;
    if (c.entree && c.autre == Autre::fifo) {
        ecrire_fichier(travail.parent_path() / "source", *c.entree);
        ASSERT_EQ(mkfifo(entree.c_str(), 0644), 0);
    } else if (c.entree && c.autre == Autre::lien_vers_un_prive) {
        const fs::path prive = travail.parent_path() / "prive.BMP";
        ecrire_fichier(prive, *c.entree);
        fs::permissions(prive, fs::perms(0640));
        fs::create_symlink(prive, entree);
    } else if (c.entree && (c.autre == Autre::lien_plante || c.autre == Autre::lien_a_soi ||
                            c.autre == Autre::lien_du_proprietaire_du_dossier)) {
        const fs::path prive = travail.parent_path() / "prive";
        fs::create_directory(prive);
        ecrire_fichier(prive / "photo.BMP", *c.entree);
        fs::permissions(prive, fs::perms(0700));
        fs::create_symlink(prive / "photo.BMP", entree);
        if (c.autre != Autre::lien_a_soi)
            donner_a_nobody(entree);
        if (c.autre == Autre::lien_du_proprietaire_du_dossier)
            donner_a_nobody(travail);
    } else if (c.entree && chaine(c.autre)) {
        const fs::path racine = travail.parent_path();
        fs::create_directory(racine / "prive");
        ecrire_fichier(racine / "prive" / "photo.BMP", *c.entree);
        fs::permissions(racine / "prive", fs::perms(0700));
        fs::create_directory(racine / "partage");
        fs::permissions(racine / "partage", fs::perms(01777));
        fs::create_symlink("../prive/photo.BMP", racine / "partage" / "ballon.BMP");
        fs::create_symlink("../partage/ballon.BMP", entree);
        if (c.autre != Autre::chaine_a_soi)
            donner_a_nobody(racine / "partage" / "ballon.BMP");
        if (c.autre == Autre::chaine_du_proprietaire_du_dossier)
            donner_a_nobody(racine / "partage");
    } else if (c.entree) {
        ecrire_fichier(entree, *c.entree);
    }
    if (c.droits.entree != 0)
        fs::permissions(entree, fs::perms(c.droits.entree));
    if (c.droits.entree_du_groupe_de_nobody) {
        ASSERT_NE(nobody(), nullptr) << "no user nobody here";
        ASSERT_EQ(chown(entree.c_str(), static_cast<uid_t>(-1), nobody()->pw_gid), 0);
    }
    ASSERT_TRUE(c.acl == Acl::aucune || nobody() != nullptr) << "no user nobody here";
    if (c.acl == Acl::de_l_entree)
        donner_une_acl(entree, acl_d_acces, acl_pour_nobody(0, 4, 0));
    if (c.acl == Acl::defaut_du_dossier)
        donner_une_acl(travail, "system.posix_acl_default", acl_pour_nobody(5, 5, 5));
    if (c.acl == Acl::refusee_au_groupe_de_nobody)
        donner_une_acl(entree, acl_d_acces,
                       acl_posix({{0x01, 6, sans_id},
                                  {0x04, 4, sans_id},
                                  {0x08, 0, nobody()->pw_gid},
                                  {0x10, 4, sans_id},
                                  {0x20, 4, sans_id}}));
    if (c.acl == Acl::refusee_a_son_groupe)
        donner_une_acl(entree, acl_d_acces,
                       acl_posix({{0x01, 6, sans_id}, {0x04, 0, sans_id}, {0x10, 4, sans_id}, {0x20, 4, sans_id}}));
    if (c.acl == Acl::refusee_a_nobody)
        donner_une_acl(entree, acl_d_acces,
                       acl_posix({{0x01, 6, sans_id},
                                  {0x02, 0, nobody()->pw_uid},
                                  {0x04, 4, sans_id},
                                  {0x10, 4, sans_id},
                                  {0x20, 4, sans_id}}));
    if (c.droits.dossier_d_un_autre_groupe) {
        ASSERT_EQ(chown(travail.c_str(), static_cast<uid_t>(-1), nobody()->pw_gid), 0);
        fs::permissions(travail, fs::perms(02755));
    }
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
    case Avant::ancien_d_un_autre:
        ecrire_fichier(sortie, ancien_contenu);
        fs::permissions(sortie, fs::perms(0666));
        donner_a_nobody(sortie);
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
    case Avant::noms_plantes:
        for (const std::string& nom : noms_a_planter(p))
            ecrire_fichier(travail / nom, {});
        break;
    }
    if (c.droits.en_nobody && en_root()) {
        fs::permissions(travail.parent_path(), fs::perms(0755));
        for (const auto& e : fs::directory_iterator(travail))
            donner_a_nobody(e.path());
        donner_a_nobody(travail);
    }
}

// For a row run as nobody, a copy of the program it runs beside the run's
// folder, where nobody may read and run it: the build may sit in a folder
// only its owner may enter (a home, a mktemp -d), and a runner such as
// qemu-user reads the program as a file. Empty for the other rows.
std::string copie_pour_nobody(const Programme& p, const Cas& c, const fs::path& racine)
{
    if (!(c.droits.en_nobody && en_root()))
        return "";
    const fs::path source = c.panne != nullptr ? p.pannes : p.chemin;
    const fs::path copie = racine / source.filename();
    fs::copy_file(source, copie, fs::copy_options::overwrite_existing);
    fs::permissions(copie, fs::perms(0755));
    return copie.string();
}

// The command line of the case: the program or its build with the fault
// injector, behind `devant` (valgrind, say), under the case's limits, user
// and umask, and inside a shell when its console is piped or a writer fills
// its FIFO.
std::vector<std::string> commande(const Programme& p, const Cas& c, const std::vector<std::string>& devant)
{
    std::vector<std::string> mots;
    if (c.limite.fichier != RLIM_INFINITY)
        mots = {"prlimit", "--fsize=" + std::to_string(c.limite.fichier)};
#ifndef SOUS_SANITIZERS
    if (c.limite.memoire != RLIM_INFINITY) {
        if (mots.empty())
            mots = {"prlimit"};
        mots.push_back("--as=" + std::to_string(c.limite.memoire));
    }
#endif
    if (!mots.empty())
        mots.emplace_back("--");
    if (c.droits.en_nobody && en_root())
        mots.insert(mots.end(), {"setpriv", "--reuid=" + std::to_string(nobody()->pw_uid),
                                 "--regid=" + std::to_string(nobody()->pw_gid), "--clear-groups", "--"});
    std::string script;
    if (c.droits.masque >= 0) {
        char masque[16];
        std::snprintf(masque, sizeof masque, "%03o", static_cast<unsigned>(c.droits.masque));
        script += std::string("umask ") + masque + "; ";
    }
    if (c.autre == Autre::fifo)
        script += "cat ../source > ballon.BMP & ";
    if (!script.empty() || c.tuyau != nullptr) {
        script += std::string("\"$@\"") + (c.tuyau != nullptr ? std::string(" | ") + c.tuyau : "") +
                  "; s=${PIPESTATUS[0]}; wait; exit $s";
        mots.insert(mots.end(), {"bash", "-c", script, "bash"});
    }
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

// Nobody the input refuses may read the output: nobody, and a user of no
// account, each in nobody's group, the input's and the output's. Only root
// can become them.
void verifier_les_lecteurs(const Cas& c, const fs::path& entree, const fs::path& sortie)
{
    if (!en_root() || cible == Cible::windows || c.autre == Autre::fifo || nobody() == nullptr)
        return;
    constexpr uid_t sans_compte = 54321;
    for (const uid_t uid : {nobody()->pw_uid, sans_compte}) {
        for (const gid_t gid : {nobody()->pw_gid, groupe_de(entree), groupe_de(sortie)}) {
            const int sur_la_sortie = lisible_par(sortie, uid, gid);
            const int sur_l_entree = lisible_par(entree, uid, gid);
            ASSERT_TRUE(sur_la_sortie != 2 && sur_l_entree != 2) << "cannot run as user " << uid << ", group " << gid;
            EXPECT_FALSE(sur_la_sortie == 1 && sur_l_entree == 0)
                << "user " << uid << " in group " << gid << " reads the output, not the input";
        }
    }
}

void verifier_sortie(const Programme& p, const Cas& c, const fs::path& travail)
{
    const fs::path sortie = travail / p.sortie;
    if (c.apres == Apres::filtree) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sortie))) << "the output is not a new file";
        EXPECT_EQ(lire_fichier(sortie), sortie_attendue(*c.entree, p.premier, p.second));
        if (c.avant == Avant::ancien_en_0640) {
            EXPECT_EQ(fs::status(sortie).permissions(), fs::perms(0640));
        }
        if (c.droits.attendus != 0) {
            EXPECT_EQ(fs::symlink_status(sortie).permissions(), fs::perms(c.droits.attendus));
        }
        // The input's ACL as the output's bits leave it, where it could be
        // kept; otherwise none at all.
        if (c.acl != Acl::aucune) {
            const bool gardee =
                c.acl != Acl::defaut_du_dossier && (c.panne == nullptr || std::string(c.panne).rfind("acl", 0) != 0);
            const std::optional<Octets> de_l_entree = acl_de(travail / "ballon.BMP");
            EXPECT_EQ(acl_de(sortie), gardee && de_l_entree ? std::optional<Octets>(aux_droits_de(*de_l_entree, sortie))
                                                            : std::nullopt);
        }
        if (c.droits.dossier_d_un_autre_groupe || c.droits.entree_du_groupe_de_nobody) {
            const bool rendu = c.panne == nullptr;
            EXPECT_EQ(groupe_de(sortie) == groupe_de(travail / "ballon.BMP"), rendu)
                << "the output has not the input's group, or has it where it could not take it";
        }
        verifier_les_lecteurs(c, travail / "ballon.BMP", sortie);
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
    SAUTER_SI_SANS_OBJET(c.nom);
    if (c.panne != nullptr)
        EXIGER_L_INJECTEUR(p);
    if ((c.avant == Avant::ancien_d_un_autre || c.autre == Autre::lien_plante ||
         c.autre == Autre::lien_du_proprietaire_du_dossier || c.droits.dossier_d_un_autre_groupe ||
         c.droits.entree_du_groupe_de_nobody || (chaine(c.autre) && c.autre != Autre::chaine_a_soi)) &&
        !en_root())
        GTEST_SKIP() << "needs root, to give a file to another user";
    const Cas attendu = sur_la_cible(c, sans_objet_ici(c.nom) == nullptr ? ecart_de(c.nom) : nullptr);
    preparer(p, c, travail);
    const std::set<std::string> avant = contenu_du_dossier(travail);
    if (c.droits.dossier != 0)
        fs::permissions(travail, fs::perms(c.droits.dossier));

    const std::string copie = copie_pour_nobody(p, c, travail.parent_path());
    Programme lance = p;
    if (!copie.empty())
        lance.chemin = lance.pannes = copie;
    const Execution e = executer(commande(lance, c, devant), travail, environnement(c, travail.parent_path()));

    if (c.droits.dossier != 0)
        fs::permissions(travail, fs::perms(0755));
    EXPECT_EQ(e.statut, attendu.statut);
    EXPECT_EQ(e.sortie, texte_de_la_cible(attendu_console(attendu)));
    const std::vector<std::string> laisses = temporaires(travail, p.sortie);
    const std::string temporaire = laisses.empty() ? "(none)" : laisses.front();
    EXPECT_EQ(e.erreurs, texte_de_la_cible(du_programme(
                             p, remplacer_chaque(remplacer_chaque(attendu.erreurs, '@', p.sortie), '#', temporaire))));

    std::set<std::string> restants = avant;
    if (attendu.apres == Apres::filtree)
        restants.insert(p.sortie);
    if (attendu.apres == Apres::temporaire_laisse)
        restants.insert(temporaire);
    EXPECT_EQ(contenu_du_dossier(travail), restants) << "a file was left behind or removed";
    if (c.autre == Autre::fifo) {
        EXPECT_EQ(fs::symlink_status(travail / "ballon.BMP").type(), fs::file_type::fifo);
    } else if (c.entree) {
        EXPECT_EQ(lire_fichier(travail / "ballon.BMP"), *c.entree) << "the input was changed";
    }
    verifier_sortie(p, attendu, travail);
}

TEST_P(Programmes, CommeUnUtilisateur)
{
    jouer(GetParam().programme, GetParam().ligne, travail, {});
}

// One row per format of the tests' table of other formats (its first
// signature): a file that starts as that format does, its other bytes zero
// up to the header's end and then 0x5A, refused with an earlier output kept.
// It is as long as its size field asks, where that is not too large to
// write, so that only its first bytes can tell it from a BMP.
std::vector<Cas> lignes_des_autres_formats()
{
    static std::vector<std::string> noms;
    std::vector<Cas> lignes;
    std::set<std::string> vus;
    noms.reserve(autres_formats.size());
    for (const AutreFormat& autre : autres_formats) {
        if (!vus.insert(autre.format).second)
            continue;
        std::string nom = "signature_";
        for (const char c : std::string(autre.format))
            nom += std::isalnum(static_cast<unsigned char>(c)) != 0
                       ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                       : '_';
        noms.push_back(nom);
        Octets debut(14, 0);
        for (std::size_t i = 0; i < autre.debut.size(); ++i)
            debut[i] = static_cast<unsigned char>(autre.debut[i] < 0 ? 0 : autre.debut[i]);
        const std::int64_t taille = champ(debut, 2);
        const auto longueur = static_cast<std::size_t>(taille >= 0 && taille <= (4 << 20) ? taille + 1000 : 4096);
        lignes.push_back(pas_une_bmp(noms.back().c_str(), prolongee(debut, longueur - debut.size())));
    }
    return lignes;
}

const std::vector<Cas> cas_des_autres_formats = lignes_des_autres_formats();

std::vector<Parametre> tous_les_cas()
{
    std::vector<Parametre> parametres = pour_chaque_programme(cas);
    for (const Programme& p : programmes)
        for (const Cas& c : cas_des_autres_formats)
            parametres.push_back({p, c});
    return parametres;
}

INSTANTIATE_TEST_SUITE_P(Cas, Programmes, testing::ValuesIn(tous_les_cas()), nom_du_parametre<Cas>);

// The same runs under valgrind's memcheck: any error or leak turns the exit
// status into 99. Only for this machine's own programs, built without the
// sanitizers (whose shadow memory valgrind cannot run), where valgrind is.
const std::set<std::string> noms_pour_memcheck{
    "image_4x2",    "entree_absente",       "entree_en_minuscules", "taille_C8_au_dela_du_fichier",
    "disque_plein", "sortie_est_un_dossier"};

#ifdef VALGRIND_PATH
class Memcheck : public Programmes {};

TEST_P(Memcheck, SansErreurNiFuite)
{
    jouer(GetParam().programme, GetParam().ligne, travail,
          {VALGRIND_PATH, "-q", "--error-exitcode=99", "--leak-check=full", "--errors-for-leak-kinds=all"});
}

std::vector<Parametre> cas_pour_memcheck()
{
    std::vector<Parametre> parametres;
    for (const Parametre& p : tous_les_cas())
        if (cible == Cible::natif && noms_pour_memcheck.count(p.ligne.nom))
            parametres.push_back(p);
    return parametres;
}

INSTANTIATE_TEST_SUITE_P(Cas, Memcheck, testing::ValuesIn(cas_pour_memcheck()), nom_du_parametre<Cas>);
// Another target's run has none of them.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Memcheck);
#endif

// ---- The usage and the version ------------------------------------------------
//
// Asked on the command line, they are printed on standard output and the
// run ends there, with 0: no file is read, made or changed, nothing waits.
enum class Demande { aide, version };

struct Option {
    const char* nom;
    std::vector<std::string> arguments;
    Demande demande;
    const char* sortie = nullptr; // standard output's file; null: one beside the run's folder
};

const Option options[] = {
    {"aide", {"--help"}, Demande::aide},
    {"aide_courte", {"-h"}, Demande::aide},
    {"aide_apres_un_autre_argument", {"photo.bmp", "--help"}, Demande::aide},
    {"version", {"--version"}, Demande::version},
    {"version_courte", {"-V"}, Demande::version},
    // Standard output that cannot take it fails the run, with a line that says why.
    {"aide_sur_dev_full", {"--help"}, Demande::aide, "/dev/full"},
};

// The usage `p` must print.
std::string aide_de(const Programme& p)
{
    return "Usage : " + p.nom + " [-h | --help | -V | --version]\n" +
           "Lit ballon.BMP dans le dossier courant, met a 255 les octets " + std::to_string(p.premier + 1) + " et " +
           std::to_string(p.second + 1) + " de chaque\n" +
           "groupe de trois octets de son image et ecrit le resultat dans\n" + p.sortie +
           ", sans changer ballon.BMP. Ne lit aucun autre argument.\n\n" +
           "  -h, --help     affiche cette aide et termine\n" + "  -V, --version  affiche la version et termine\n\n" +
           "Manuel : man " + p.nom + "\n";
}

// Whether `texte` is the version line of `p`: its name, the project's
// version and the commit (in a clone, 12 hexadecimal digits).
bool est_la_version(const Programme& p, const std::string& texte)
{
    const std::string debut = p.nom + " " + VERSION_ATTENDUE + " (commit ";
    if (texte.compare(0, debut.size(), debut) != 0 || texte.size() < debut.size() + 3 ||
        texte.compare(texte.size() - 2, 2, ")\n") != 0)
        return false;
    const std::string commit = texte.substr(debut.size(), texte.size() - debut.size() - 2);
    if (!fs::exists(fs::path(SOURCES_DU_PROJET) / ".git"))
        return commit == "inconnu" || commit.size() == 12;
    return commit.size() == 12 && commit.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class Options : public DansUnDossier<AvecProgramme<Option>> {};

TEST_P(Options, SAffichentSansToucherAUnFichier)
{
    const Programme& p = GetParam().programme;
    const Option& o = GetParam().ligne;
    if (o.sortie != nullptr)
        SAUTER_SI_SANS_OBJET(std::string("option_") + o.nom);
    ecrire_fichier(travail / "ballon.BMP", image_4x2);
    ecrire_fichier(travail / p.sortie, ancien_contenu);
    Lancement l;
    l.arguments = par_le_relais({p.chemin});
    l.arguments.insert(l.arguments.end(), o.arguments.begin(), o.arguments.end());
    l.dossier = travail.string();
    l.sortie = o.sortie != nullptr ? o.sortie : (racine / "stdout").string();
    l.erreurs = (racine / "stderr").string();
    const pid_t pid = demarrer(l);
    ASSERT_GT(pid, 0);
    const int statut = attendre(pid);

    if (o.sortie != nullptr) {
        EXPECT_EQ(statut, 1);
        EXPECT_EQ(lire_texte(l.erreurs),
                  du_programme(p, "erreur d'ecriture de la sortie standard : No space left on device\n"));
    } else {
        EXPECT_EQ(statut, 0);
        const std::string sortie = lire_texte(l.sortie);
        if (o.demande == Demande::aide) {
            EXPECT_EQ(sortie, texte_de_la_cible(aide_de(p)));
        } else {
            EXPECT_TRUE(est_la_version(p, remplacer_chaque(sortie, '\r', ""))) << sortie;
        }
        EXPECT_EQ(lire_texte(l.erreurs), "");
    }
    EXPECT_EQ(contenu_du_dossier(travail), (std::set<std::string>{"ballon.BMP", p.sortie}));
    EXPECT_EQ(lire_fichier(travail / "ballon.BMP"), image_4x2);
    EXPECT_EQ(lire_fichier(travail / p.sortie), ancien_contenu) << "an earlier output was touched";
}

INSTANTIATE_TEST_SUITE_P(LigneDeCommande, Options, testing::ValuesIn(pour_chaque_programme(options)),
                         nom_du_parametre<Option>);

// ---- Ctrl-C in the middle of a save -------------------------------------------
//
// On every target, the real program itself: a large picture, and SIGINT (on
// Windows, Wine makes it a Ctrl-C event of the console) once the temporary
// is seen. Wherever it lands, before the rename or just after, no temporary
// is left, the output is the earlier one or the new one, and the run ends by
// it. Where the fault injector is, Signaux/Interruptions holds the write
// for every signal; this needs none.
class CtrlC : public DansUnDossier<Programme> {};

TEST_P(CtrlC, PendantLEcritureNeLaissePasDeTemporaire)
{
    const Programme& p = GetParam();
    const Ecart* ecart = ecart_de("ctrl_c_pendant_l_ecriture");
    static const Octets grande = image_bmp(4096, 5460); // 64 MiB: its write takes a while
    ecrire_fichier(travail / "ballon.BMP", grande);
    ecrire_fichier(travail / p.sortie, ancien_contenu);
    Lancement l;
    l.arguments = par_le_relais({p.chemin});
    l.dossier = travail.string();
    l.sortie = (racine / "stdout").string();
    l.erreurs = (racine / "stderr").string();
    const pid_t pid = demarrer(l);
    ASSERT_GT(pid, 0);
    const bool vu = des_que([&] { return !temporaires(travail, p.sortie).empty(); });
    kill(pid, vu ? SIGINT : SIGKILL);
    const int statut = attendre(pid);
    ASSERT_TRUE(vu) << "no temporary was ever seen";

    EXPECT_EQ(statut, ecart != nullptr ? ecart->statut : 128 + SIGINT) << "not ended by Ctrl-C";
    // A file deleted while still open goes when its last handle closes: as
    // the process ends on Windows, but Wine's server closes them once it sees
    // the process gone, a moment after its exit.
    const std::set<std::string> restants{"ballon.BMP", p.sortie};
    des_que([&] { return contenu_du_dossier(travail) == restants; });
    EXPECT_EQ(contenu_du_dossier(travail), restants) << "a file was left behind";
    const Octets sortie = lire_fichier(travail / p.sortie);
    EXPECT_TRUE(sortie == ancien_contenu || sortie == sortie_attendue(grande, p.premier, p.second))
        << "the output is neither the earlier one nor the new one";
    EXPECT_EQ(lire_texte(l.erreurs), "");
}

INSTANTIATE_TEST_SUITE_P(Signaux, CtrlC, testing::ValuesIn(programmes),
                         [](const testing::TestParamInfo<Programme>& info) { return std::string(info.param.nom); });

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
    for (const Cas& c : cas_des_autres_formats)
        lignes.insert(c.nom);
    for (const std::string& nom : lignes_de_pannes())
        lignes.insert(nom);
    for (const std::string& nom : lignes_d_attente())
        lignes.insert(nom);
    lignes.insert("ctrl_c_pendant_l_ecriture");
    for (const Option& o : options)
        lignes.insert(std::string("option_") + o.nom);
    for (const std::string& nom : noms_pour_memcheck)
        EXPECT_EQ(lignes.count(nom), 1u) << "memcheck names no row " << nom;
    for (const Ecart& e : ecarts)
        EXPECT_EQ(lignes.count(e.cas), 1u) << "ecarts names no row " << e.cas;
}

} // namespace
