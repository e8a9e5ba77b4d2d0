// The real programs, run as a user runs them: each row of a table in a fresh
// working directory, with standard input closed to the terminal, checking the
// console output byte for byte, the exit status, the output file and that
// nothing else in the directory changed; some rows again under memcheck.
#include "harnais.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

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
// Limits the run is started under (prlimit); RLIM_INFINITY: none.
struct Limite {
    rlim_t memoire = RLIM_INFINITY; // address space
    rlim_t fichier = RLIM_INFINITY; // the size of any file it writes
};

constexpr Limite sans_limite{};

// A row: most set only their first few fields, the rest keep what a plain
// run has.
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

// The first bytes of a PNG file, padded to the length of a small real one:
// its size field reads as 168 642 382.
Octets png_renomme()
{
    Octets octets = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
    octets.resize(7381, 0x42);
    return octets;
}

const char* const pas_bm = "attention : ballon.BMP ne commence pas par \"BM\", ce n'est sans doute pas une image BMP\n";

const Cas cas[] = {
    // The normal road, and the header's fields taken literally.
    {"image_4x2", image_4x2},
    {"image_1x1_avec_bourrage", image_bmp(1, 1)},
    {"image_5x3_avec_bourrage", image_bmp(5, 3)},
    {"sortie_existante_remplacee", image_4x2, Avant::ancien_fichier},
    {"permissions_de_la_sortie_gardees", image_4x2, Avant::ancien_en_0640},
    {"debut_0", avec_champs(image_4x2, 78, 0)},
    {"debut_apres_la_fin", avec_champs(image_4x2, 78, 1000)},
    {"debut_80000000", avec_champs(image_4x2, 78, 0x80000000)},
    {"arguments_ignores",
     image_4x2,
     Avant::rien,
     0,
     "",
     Apres::filtree,
     nullptr,
     nullptr,
     Autre::rien,
     sans_limite,
     nullptr,
     {"-h", "autre.BMP"}},
    // A link under the output's name is replaced by the new file, never written through.
    {"lien_symbolique_vers_l_entree", image_4x2, Avant::lien_vers_entree},
    {"lien_dur_vers_l_entree", image_4x2, Avant::lien_dur_vers_entree},
    {"lien_vers_dev_full", image_4x2, Avant::lien_dev_full},
    // A console that goes away does not stop the save.
    {"console_vers_true", image_4x2, Avant::rien, 0, "", Apres::filtree, nullptr, "", Autre::rien, sans_limite, "true"},
    {"console_vers_head_c_1", image_4x2, Avant::rien, 0, "", Apres::filtree, nullptr, "f", Autre::rien, sans_limite,
     "head -c 1"},
    // Odd headers: the run completes and says what it found.
    {"fichier_vide", Octets{}, Avant::rien, 0, pas_bm},
    {"entete_coupe", Octets{'B', 'M', 0x10, 0, 0, 0, 0x0A}, Avant::rien, 0,
     "attention : ballon.BMP est plus court que sa taille de 16 octets : 9 octets nuls ajoutes\n"},
    {"fichier_plus_long_que_sa_taille", prolongee(image_4x2, 10), Avant::rien, 0,
     "attention : ballon.BMP est plus long que sa taille de 78 octets : 10 octets laisses de cote\n"},
    {"taille_C8_au_dela_du_fichier", avec_champs(image_4x2, 0xC8, 54), Avant::rien, 0,
     "attention : ballon.BMP est plus court que sa taille de 200 octets : 122 octets nuls ajoutes\n"},
    {"taille_de_3_Mio_au_dela_du_fichier", avec_champs(image_4x2, 3u << 20, 54), Avant::rien, 0,
     "attention : ballon.BMP est plus court que sa taille de 3145728 octets : 3145650 octets nuls ajoutes\n"},
    {"taille_0", avec_champs(image_4x2, 0, 54), Avant::rien, 0,
     "attention : ballon.BMP est plus long que sa taille de 0 octets : 78 octets laisses de cote\n"},
    {"seul_le_premier_octet_n_est_pas_B", avec_octet(image_4x2, 0, 'A'), Avant::rien, 0, pas_bm},
    {"seul_le_second_octet_n_est_pas_M", avec_octet(image_4x2, 1, 'A'), Avant::rien, 0, pas_bm},
    {"png_renomme", png_renomme(), Avant::rien, 0,
     "attention : ballon.BMP ne commence pas par \"BM\", ce n'est sans doute pas une image BMP\n"
     "attention : ballon.BMP est plus court que sa taille de 168642382 octets : 168635001 octets nuls ajoutes\n"},
    // Failures: exit 1, one line on standard error, and any earlier output left as it was.
    {"taille_FFFFFFFF", avec_champs(image_4x2, 0xFFFFFFFF, 54), Avant::ancien_fichier, 1,
     "taille hors limites dans ballon.BMP : -1 (image de 2 Gio ou plus, ou en-tete abime)\n", Apres::comme_avant},
    {"taille_de_3_Gio", avec_champs(image_4x2, 3221225526u, 54), Avant::ancien_fichier, 1,
     "taille hors limites dans ballon.BMP : -1073741770 (image de 2 Gio ou plus, ou en-tete abime)\n",
     Apres::comme_avant},
    {"deux_champs_au_dela_de_2_puissance_31", avec_champs(image_4x2, 0x80000000, 0xFFFFFFF0), Avant::rien, 1,
     "taille hors limites dans ballon.BMP : -2147483648 (image de 2 Gio ou plus, ou en-tete abime)\n",
     Apres::comme_avant},
    {"entree_absente", std::nullopt, Avant::rien, 1, "impossible d'ouvrir ballon.BMP : No such file or directory\n",
     Apres::comme_avant, nullptr, erreur_puis_fin},
    {"entree_absente_sortie_existante", std::nullopt, Avant::ancien_fichier, 1,
     "impossible d'ouvrir ballon.BMP : No such file or directory\n", Apres::comme_avant, nullptr, erreur_puis_fin},
    {"entree_en_minuscules", std::nullopt, Avant::rien, 1,
     "impossible d'ouvrir ballon.BMP : No such file or directory"
     " (le dossier contient ballon.bmp, mais le nom doit etre exactement \"ballon.BMP\")\n",
     Apres::comme_avant, nullptr, erreur_puis_fin, Autre::en_minuscules},
    {"entree_lien_en_boucle", std::nullopt, Avant::rien, 1,
     "impossible d'ouvrir ballon.BMP : Too many levels of symbolic links\n", Apres::comme_avant, nullptr,
     erreur_puis_fin, Autre::lien_en_boucle},
    {"entree_est_un_dossier", std::nullopt, Avant::ancien_fichier, 1,
     "erreur de lecture de ballon.BMP : Is a directory\n", Apres::comme_avant, nullptr, nullptr, Autre::dossier},
    {"lecture_en_panne_au_milieu", image_256x256, Avant::ancien_fichier, 1,
     "erreur de lecture de ballon.BMP : Input/output error\n", Apres::comme_avant, "lire:2:EIO"},
    // 1 GiB of address space: room for qemu-user itself, too little for the 2 GiB buffer.
    {"memoire_insuffisante", avec_champs(image_4x2, 0x7FFFFFF0, 54), Avant::ancien_fichier, 1,
     "impossible de charger ballon.BMP : Cannot allocate memory\n", Apres::comme_avant, nullptr, nullptr, Autre::rien,
     Limite{1u << 30, RLIM_INFINITY}},
    {"creation_en_panne", image_4x2, Avant::ancien_fichier, 1, "impossible de creer @ : Input/output error\n",
     Apres::comme_avant, "creer:1:EIO"},
    {"disque_plein", image_256x256, Avant::ancien_fichier, 1, "erreur d'ecriture de @ : No space left on device\n",
     Apres::comme_avant, "ecrire:1:ENOSPC"},
    // A file-size limit makes the write fail instead of killing the run.
    {"limite_de_taille_de_fichier", image_256x256, Avant::ancien_fichier, 1,
     "erreur d'ecriture de @ : File too large\n", Apres::comme_avant, nullptr, nullptr, Autre::rien,
     Limite{RLIM_INFINITY, 65536}},
    // With nothing to replace there is no sync, so a small picture reaches the disk at the close.
    {"disque_plein_a_la_fermeture", image_4x2, Avant::rien, 1, "erreur d'ecriture de @ : No space left on device\n",
     Apres::comme_avant, "ecrire:1:ENOSPC"},
    {"suppression_en_panne_apres_disque_plein", image_256x256, Avant::ancien_fichier, 1,
     "erreur d'ecriture de @ : No space left on device\nimpossible de supprimer @.#-0.tmp : Input/output error\n",
     Apres::temporaire_laisse, "ecrire:1:ENOSPC,supprimer:1:EIO"},
    {"fermeture_en_panne", image_4x2, Avant::ancien_fichier, 1, "erreur d'ecriture de @ : Input/output error\n",
     Apres::comme_avant, "fermer:2:EIO"},
    {"synchronisation_en_panne", image_4x2, Avant::ancien_fichier, 1, "erreur d'ecriture de @ : Input/output error\n",
     Apres::comme_avant, "synchroniser:1:EIO"},
    // Once the new output has taken the name, a folder that cannot be put on disk still fails the run.
    {"dossier_non_synchronise", image_4x2, Avant::ancien_fichier, 1,
     "erreur de synchronisation du dossier de @ : Input/output error\n", Apres::filtree, "synchroniser:2:EIO"},
    {"dossier_sans_synchronisation_possible", image_4x2, Avant::ancien_fichier, 0, "", Apres::filtree,
     "synchroniser:2:EINVAL"},
    {"remplacement_en_panne", image_4x2, Avant::ancien_fichier, 1, "impossible de remplacer @ : Input/output error\n",
     Apres::comme_avant, "renommer:1:EIO"},
    {"sortie_est_un_dossier", image_4x2, Avant::dossier, 1, "impossible de remplacer @ : Is a directory\n",
     Apres::comme_avant},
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
    }
    return attendu;
}

struct Parametre {
    Programme programme;
    Cas cas;
};

void PrintTo(const Parametre& p, std::ostream* os)
{
    *os << p.programme.nom << " " << p.cas.nom;
}

class Programmes : public DansUnDossier<Parametre> {};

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
    for (const std::string& nom : autres_lignes_nommees())
        lignes.insert(nom);
    for (const std::string& nom : noms_pour_memcheck)
        EXPECT_EQ(lignes.count(nom), 1u) << "memcheck names no row " << nom;
    for (const Ecart& e : ecarts)
        EXPECT_EQ(lignes.count(e.cas), 1u) << "ecarts names no row " << e.cas;
}

} // namespace
