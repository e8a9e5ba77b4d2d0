// The steps in process: header fields, the filters' bounds and the load step's
// zero tail, where a direct look is clearer than a whole run; the output's
// rights as the rule gives them, case by case, with no other user needed;
// and the lines the programs write on standard error, each where the
// documents list them.
#include "droits_posix.h"
#include "droits_windows.h"
#include "fichiers.h"
#include "filtres_du_tableau.h"
#include "fixtures.h"
#include "messages.h"
#include "pipeline.h"
#include "remise_a_zero.h"
#include "tableau.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern const char nomprogramme[] = "test_etapes";
extern const char outfilename[] = "ballon_essai.BMP";

namespace {

// ---- lire_entete ------------------------------------------------------------

struct Champ {
    unsigned char octets[4];
    std::int32_t valeur;
};

void PrintTo(const Champ& c, std::ostream* os)
{
    *os << c.valeur;
}

// A table's test that leaves the program-wide state as it found it.
template <class Ligne> class RemisAZero : public testing::TestWithParam<Ligne> {
protected:
    void TearDown() override { remettre_a_zero(); }
};

using LireEntete = RemisAZero<Champ>;

TEST_P(LireEntete, ComposeLeChampPetitBoutiste)
{
    const Champ& c = GetParam();
    std::fill(std::begin(fileheader), std::end(fileheader), 0xEE);
    std::copy(std::begin(c.octets), std::end(c.octets), fileheader + 2);
    std::copy(std::begin(c.octets), std::end(c.octets), fileheader + 10);
    EXPECT_EQ(lire_entete(2, 4), c.valeur);
    EXPECT_EQ(lire_entete(10, 4), c.valeur);
}

INSTANTIATE_TEST_SUITE_P(Exemples, LireEntete,
                         testing::Values(Champ{{0x36, 0, 0, 0}, 54}, Champ{{0xC8, 0, 0, 0}, 200},
                                         Champ{{0, 0, 1, 0}, 65536}, Champ{{0x12, 0x34, 0x56, 0x78}, 0x78563412},
                                         Champ{{0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
                                         Champ{{0, 0, 0, 0x80}, -2147483647 - 1}, Champ{{0xFF, 0xFF, 0xFF, 0xFF}, -1},
                                         Champ{{0xF0, 0xFF, 0xFF, 0xFF}, -16}));

// ---- The filters ------------------------------------------------------------

struct Filtrage {
    const char* nom;
    void (*filtre)();
    std::int32_t taille, debut;
    std::set<int> positions; // the bytes that must become 255
};

void PrintTo(const Filtrage& f, std::ostream* os)
{
    *os << f.nom;
}

using Filtres = RemisAZero<Filtrage>;

TEST_P(Filtres, ChangentExactementLesOctetsNommes)
{
    const Filtrage& f = GetParam();
    const std::size_t longueur = static_cast<std::size_t>(std::max(f.taille, 0));
    filecontent = allouer_tableau(longueur);
    ASSERT_NE(filecontent, nullptr);
    for (std::size_t i = 0; i < longueur; ++i)
        filecontent[i] = static_cast<unsigned char>(i);
    taillefichier = f.taille;
    offset = f.debut;

    f.filtre();

    for (std::size_t i = 0; i < longueur; ++i) {
        const int attendu = f.positions.count(static_cast<int>(i)) ? 255 : static_cast<int>(i);
        EXPECT_EQ(filecontent[i], attendu) << "byte " << i;
    }
}

// A 4 x 2 picture has eight whole groups; a 1 x 1 one ends in a cut-short group.
std::set<int> groupes(int debut, int fin, int premier)
{
    std::set<int> positions;
    for (int i = debut; i < fin; i += 3)
        positions.insert({i + premier, i + premier + 1});
    return positions;
}

INSTANTIATE_TEST_SUITE_P(Bornes, Filtres,
                         testing::Values(Filtrage{"bleu_4x2", filtrer_bleu, 78, 54, groupes(54, 78, 0)},
                                         Filtrage{"jaune_4x2", filtrer_jaune, 78, 54, groupes(54, 78, 1)},
                                         Filtrage{"bleu_1x1", filtrer_bleu, 58, 54, {54, 55, 57}},
                                         Filtrage{"jaune_1x1", filtrer_jaune, 58, 54, {55, 56}},
                                         Filtrage{"bleu_reste_2", filtrer_bleu, 59, 54, {54, 55, 57, 58}},
                                         Filtrage{"jaune_reste_2", filtrer_jaune, 59, 54, {55, 56, 58}},
                                         Filtrage{"bleu_debut_a_la_fin", filtrer_bleu, 58, 58, {}},
                                         Filtrage{"jaune_dernier_octet", filtrer_jaune, 58, 57, {}},
                                         Filtrage{"bleu_dernier_octet", filtrer_bleu, 58, 57, {57}},
                                         Filtrage{"bleu_debut_negatif", filtrer_bleu, 78, -3, {}},
                                         Filtrage{"jaune_taille_negative", filtrer_jaune, -1, 0, {}},
                                         Filtrage{"bleu_debut_au_dela", filtrer_bleu, 78, 2147483647, {}}),
                         [](const testing::TestParamInfo<Filtrage>& info) { return std::string(info.param.nom); });

// Every length of pixel area around the whole blocks the filters work in,
// from every phase, against the plain model of what must change.
TEST_F(Filtres, SuiventLeModeleAutourDesBlocs)
{
    for (std::int32_t debut = 0; debut < 6; ++debut) {
        for (std::int32_t taille = 14; taille < 14 + 200; ++taille) {
            for (const FiltreDuTableau& f : filtres_du_tableau) {
                Octets entree(static_cast<std::size_t>(taille));
                for (std::size_t i = 0; i < entree.size(); ++i)
                    entree[i] = static_cast<unsigned char>(i * 13 + 1);
                poser_champ(entree, 2, static_cast<std::uint32_t>(taille));
                poser_champ(entree, 10, static_cast<std::uint32_t>(debut));
                filecontent = allouer_tableau(entree.size());
                std::copy(entree.begin(), entree.end(), filecontent);
                taillefichier = taille;
                offset = debut;

                f.filtre();

                ASSERT_EQ(Octets(filecontent, filecontent + taille), sortie_attendue(entree, f.premier, f.second))
                    << f.nom << ", offset " << debut << ", size " << taille;
                remettre_a_zero();
            }
        }
    }
}

// After a failed allocation the size field still asks for 78 bytes: a
// filter that wrote them would write through a null pointer, and the test
// would end by SIGSEGV (or the sanitizers' report) instead of passing.
TEST_F(Filtres, SansTableauNEcriventRien)
{
    taillefichier = 78;
    offset = 54;
    ASSERT_EQ(filecontent, nullptr);
    for (const FiltreDuTableau& f : filtres_du_tableau)
        f.filtre();
}

// ---- The load step ----------------------------------------------------------

class Chargement : public testing::Test {
protected:
    void SetUp() override
    {
        dossier = nouveau_dossier("ballon-etapes-");
        ancien = fs::current_path();
        fs::current_path(dossier);
    }
    void TearDown() override
    {
        remettre_a_zero();
        fs::current_path(ancien);
        fs::remove_all(dossier);
    }

    fs::path dossier, ancien;
};

TEST_F(Chargement, CompleteParDesZerosUnFichierPlusCourtQueSaTaille)
{
    Octets image = image_bmp(4, 2);
    poser_champ(image, 2, 300);
    ASSERT_TRUE(ecrire_octets("ballon.BMP", image));
    // Leave garbage where the allocator will most likely hand out the buffer.
    unsigned char* sale = allouer_tableau(300);
    std::fill_n(sale, 300, 0xAB);
    liberer_tableau(sale);

    testing::internal::CaptureStdout();
    mettre_donnees_dans_tableau();
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(console, "fichier ouvert :ballon.BMP\nTaille du fichier = 300\nDebut de l'image = 54\n");
    ASSERT_NE(filecontent, nullptr);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), filecontent));
    EXPECT_TRUE(std::all_of(filecontent + image.size(), filecontent + 300, [](unsigned char o) { return o == 0; }));
    EXPECT_EQ(codesortie, 0);
    EXPECT_EQ(orgBMPfile, nullptr);
}

// ---- The output's rights ---------------------------------------------------

// A case of what was seen and what the attempts gave, and the bits the ACL
// and the mode must then get. Where an end-to-end row has the same name, it
// shows the same on real files, as root.
struct CasDeDroits {
    const char* nom;
    LecteursDeLEntree lecteurs;
    unsigned masque;
    bool anterieure; // an earlier output of the runner's own, of `mode_anterieur`
    unsigned mode_anterieur;
    bool meme_groupe; // the output could take the input's group
    bool acl_gardee;  // the file system keeps ACLs
    unsigned acl, mode;
};

void PrintTo(const CasDeDroits& c, std::ostream* os)
{
    *os << c.nom;
}

constexpr LecteursDeLEntree entree_en(unsigned mode)
{
    return {true, mode, false, false, false};
}
// An input of `mode` whose ACL refuses its owning group, or some named entry.
constexpr LecteursDeLEntree acl_refusant_son_groupe(unsigned mode)
{
    return {true, mode, true, true, false};
}
constexpr LecteursDeLEntree acl_refusant_quelqu_un(unsigned mode)
{
    return {true, mode, true, false, true};
}
constexpr LecteursDeLEntree acl_laissant_lire(unsigned mode)
{
    return {true, mode, true, false, false};
}
constexpr LecteursDeLEntree inconnue{false, 0644, false, false, false};

const CasDeDroits cas_de_droits[] = {
    {"premiere_sortie_umask_022", entree_en(0644), 022, false, 0, true, true, 0644, 0644},
    {"premiere_sortie_umask_077", entree_en(0644), 077, false, 0, true, true, 0600, 0600},
    {"entree_en_0600", entree_en(0600), 022, false, 0, true, true, 0600, 0600},
    {"permissions_de_la_sortie_gardees", entree_en(0644), 022, true, 0640, true, true, 0640, 0640},
    {"sortie_anterieure_ouverte_a_tous", entree_en(0644), 022, true, 0666, true, true, 0666, 0666},
    {"sortie_anterieure_sous_une_entree_en_0600", entree_en(0600), 022, true, 0666, true, true, 0622, 0622},
    {"entree_qui_n_a_pu_etre_vue", inconnue, 022, false, 0, false, true, 0600, 0600},
    {"entree_refusee_a_son_groupe", entree_en(0604), 022, false, 0, true, true, 0604, 0604},
    {"groupe_de_l_entree_refuse_a_la_sortie", entree_en(0644), 022, false, 0, false, true, 0644, 0644},
    {"groupe_de_l_entree_en_0640_refuse_a_la_sortie", entree_en(0640), 022, false, 0, false, true, 0600, 0600},
    {"entree_refusee_a_son_groupe_sous_un_autre_groupe", entree_en(0604), 022, false, 0, false, true, 0600, 0600},
    {"acl_refusant_son_groupe_refuse_a_la_sortie", acl_refusant_son_groupe(0644), 022, false, 0, false, true, 0600,
     0600},
    {"acl_refusant_son_groupe_sous_son_groupe", acl_refusant_son_groupe(0644), 022, false, 0, true, true, 0644, 0644},
    {"acl_de_l_entree", acl_laissant_lire(0644), 022, false, 0, true, true, 0644, 0644},
    {"acl_sans_systeme_pour_elles", acl_laissant_lire(0644), 022, false, 0, true, false, 0644, 0604},
    {"acl_refusant_un_utilisateur_sans_systeme_pour_elles", acl_refusant_quelqu_un(0644), 022, false, 0, true, false,
     0644, 0600},
};

class DroitsDeLaSortie : public testing::TestWithParam<CasDeDroits> {};

// What the rule gives: never a read bit the input refuses, the ACL capped
// at the bits of the group's outcome, the mode at most those.
TEST_P(DroitsDeLaSortie, SontCeQueLaRegleDonne)
{
    const CasDeDroits& c = GetParam();
    const unsigned voulus = bits_voulus(c.lecteurs, c.masque, c.anterieure, c.mode_anterieur);
    const Droits droits = droits_donnes(voulus, c.lecteurs, c.meme_groupe, c.acl_gardee);
    EXPECT_EQ(droits.acl, c.acl) << std::oct << "the ACL's bits: 0" << droits.acl;
    EXPECT_EQ(droits.mode, c.mode) << std::oct << "the mode: 0" << droits.mode;
    EXPECT_EQ(droits.mode & ~droits.acl, 0U) << "the mode opens what the ACL's bits did not";
}

INSTANTIATE_TEST_SUITE_P(Cas, DroitsDeLaSortie, testing::ValuesIn(cas_de_droits),
                         [](const testing::TestParamInfo<CasDeDroits>& i) { return std::string(i.param.nom); });

// ---- The output's access list on Windows --------------------------------

// An entry of an access list as Windows lays it out: its type, its flags,
// its size (the real one unless `taille_dite` says another) and its body (a
// mask and a SID, whatever they are: the rule copies them as they are).
struct EntreeDeListe {
    unsigned char type;
    unsigned char drapeaux;
    std::vector<unsigned char> corps;
    std::size_t taille_dite = SIZE_MAX;
};

constexpr unsigned char permise = 0, refusee = 1;                    // ACCESS_ALLOWED_ACE_TYPE, ACCESS_DENIED_ACE_TYPE
constexpr unsigned char heritee = 0x10, heritee_des_fichiers = 0x01; // INHERITED_ACE, OBJECT_INHERIT_ACE

// A list of `entrees`, with `de_reste` bytes to spare after them and
// `nombre_dit` entries said in its header (those it holds unless told).
std::vector<unsigned char> liste_de(const std::vector<EntreeDeListe>& entrees, std::size_t de_reste = 0,
                                    std::size_t nombre_dit = SIZE_MAX)
{
    std::vector<unsigned char> liste = {2, 0, 0, 0, 0, 0, 0, 0};
    for (const EntreeDeListe& e : entrees) {
        const std::size_t taille = e.taille_dite != SIZE_MAX ? e.taille_dite : 4 + e.corps.size();
        liste.insert(liste.end(), {e.type, e.drapeaux, static_cast<unsigned char>(taille & 0xFFU),
                                   static_cast<unsigned char>(taille >> 8U)});
        liste.insert(liste.end(), e.corps.begin(), e.corps.end());
    }
    liste.resize(liste.size() + de_reste);
    const std::size_t nombre = nombre_dit != SIZE_MAX ? nombre_dit : entrees.size();
    liste[2] = static_cast<unsigned char>(liste.size() & 0xFFU);
    liste[3] = static_cast<unsigned char>(liste.size() >> 8U);
    liste[4] = static_cast<unsigned char>(nombre & 0xFFU);
    liste[5] = static_cast<unsigned char>(nombre >> 8U);
    return liste;
}

// Bodies of entries: a mask of 4 bytes and a SID of 12 or 16.
const std::vector<unsigned char> admins = {0xFF, 0x01, 0x1F, 0x00, 1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
const std::vector<unsigned char> invites = {0x89, 0x00, 0x12, 0x00, 1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x22, 2, 0, 0};
const std::vector<unsigned char> chacun = {0xA9, 0x00, 0x12, 0x00, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};

struct CasDeListe {
    const char* nom;
    std::vector<unsigned char> entree; // the input's list as read; empty: it has none
    std::vector<unsigned char> sortie; // what the output gets; empty: its owner's alone
    std::size_t non_lus = 0;           // bytes at the end of `entree` the read did not give
};

void PrintTo(const CasDeListe& c, std::ostream* os)
{
    *os << c.nom;
}

const CasDeListe cas_de_listes[] = {
    {"sans_liste", {}, {}},
    {"liste_vide", liste_de({}), liste_de({})},
    // As a folder hands them down: one entry of the file's own, then inherited
    // ones, a refusal among them; the flags but the inherited one stay.
    {"entrees_heritees_rendues_explicites",
     liste_de({{permise, 0, admins}, {refusee, heritee, invites}, {permise, heritee | heritee_des_fichiers, chacun}}),
     liste_de({{permise, 0, admins}, {refusee, 0, invites}, {permise, heritee_des_fichiers, chacun}})},
    {"place_de_reste_laissee", liste_de({{permise, heritee, admins}}, 64), liste_de({{permise, 0, admins}})},
    {"plus_d_entrees_dites_que_tenues", liste_de({{permise, 0, admins}, {refusee, 0, invites}}, 0, 3), {}},
    {"entree_au_dela_de_la_fin", liste_de({{permise, 0, admins, 28}}), {}},
    {"entree_de_taille_nulle", liste_de({{permise, 0, admins, 0}}), {}},
    {"entree_qui_n_est_pas_en_mots", liste_de({{permise, 0, {1, 2}}}), {}},
    {"taille_dite_au_dela_du_lu", liste_de({{permise, 0, admins}}, 8), {}, 8},
    {"en_tete_coupe", {2, 0, 8, 0}, {}},
};

class DaclDeLaSortie : public testing::TestWithParam<CasDeListe> {};

TEST_P(DaclDeLaSortie, EstCelleDeLEntreeExplicite)
{
    const CasDeListe& c = GetParam();
    static unsigned char sortie[TAILLE_MAX_D_UNE_DACL];
    std::vector<unsigned char> entree = c.entree;
    const std::size_t taille =
        dacl_de_la_sortie(entree.empty() ? nullptr : entree.data(), entree.size() - c.non_lus, sortie);
    EXPECT_EQ(std::vector<unsigned char>(sortie, sortie + taille), c.sortie);
    EXPECT_EQ(entree, c.entree) << "the input's list was changed";
}

INSTANTIATE_TEST_SUITE_P(Cas, DaclDeLaSortie, testing::ValuesIn(cas_de_listes),
                         [](const testing::TestParamInfo<CasDeListe>& i) { return std::string(i.param.nom); });

// ---- Every line on standard error is where the documents list them ---------

// A line of the table of messages, and whether the manual pages list it
// word for word (they name the warnings by what they find, not line by line).
struct LigneDocumentee {
    const char* ligne;
    bool dans_les_manuels;
};

void PrintTo(const LigneDocumentee& l, std::ostream* os)
{
    *os << l.ligne;
}

const LigneDocumentee lignes_des_programmes[] = {
    {ECHEC_OUVERTURE, true},
    {ECHEC_LECTURE, true},
    {ECHEC_CHARGEMENT, true},
    {ECHEC_CREATION, true},
    {ECHEC_ECRITURE, true},
    {ECHEC_REMPLACEMENT, true},
    {ECHEC_SYNCHRONISATION_DU_DOSSIER, true},
    {ECHEC_SUPPRESSION, true},
    {ECHEC_AUTRE_IMAGE, true},
    {ECHEC_TAILLE, true},
    {ECHEC_SORTIE_STANDARD, true},
    {ATTENTION_PAS_BM, false},
    {ATTENTION_PLUS_COURT, false},
    {ATTENTION_PLUS_LONG, false},
    {ATTENTION_ARGUMENTS_NON_LUS, false},
    {ATTENTION_DOSSIER_NON_SYNCHRONISE, false},
};

std::string texte_de(const fs::path& chemin)
{
    std::ifstream fichier(chemin);
    std::ostringstream texte;
    texte << fichier.rdbuf();
    return texte.str();
}

// A manual page's text as it reads: no font or hyphenation escapes, and a
// quote doubled inside a quoted argument as one.
std::string lu_comme_texte(std::string page)
{
    page = std::regex_replace(page, std::regex(R"(\\f[BIRP]|\\%|\\&)"), "");
    return std::regex_replace(page, std::regex("\"\""), "\"");
}

class Messages : public testing::TestWithParam<LigneDocumentee> {};

// Each fixed part of the line (between its printf conversions) is in the
// document: a line changed in the table and not there, or there and not in
// the table, fails.
TEST_P(Messages, SontDansLesDocuments)
{
    const fs::path sources = SOURCES_DU_PROJET;
    std::vector<std::pair<std::string, std::string>> documents = {
        {"docs/promesses.md", texte_de(sources / "docs/promesses.md")}};
    if (GetParam().dans_les_manuels) {
        documents.emplace_back("man/page.1.in", lu_comme_texte(texte_de(sources / "man/page.1.in")));
        documents.emplace_back("man/page.fr.1.in", lu_comme_texte(texte_de(sources / "man/page.fr.1.in")));
    }
    const std::string ligne = GetParam().ligne;
    const std::regex conversion("%[a-z]+");
    for (std::sregex_token_iterator partie(ligne.begin(), ligne.end(), conversion, -1), fin; partie != fin; ++partie) {
        const std::string texte = *partie;
        for (const auto& [nom, contenu] : documents) {
            EXPECT_NE(contenu.find(texte), std::string::npos) << nom << " does not hold \"" << texte << "\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DuTableau, Messages, testing::ValuesIn(lignes_des_programmes));

} // namespace
