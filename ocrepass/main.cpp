// ocrepass: its command line read, then its steps in their order, with its
// own filter. Its name and its output's name are its line of the table of
// programs (programmes.txt).
#include "pipeline.h"

int main(int argc, char** argv)
{
    if (!lire_la_ligne_de_commande(argc, argv))
        return codesortie;
    mettre_donnees_dans_tableau();
    filtrer_jaune();
    enregistrer_image_filtree();
    quitter();
    attendre_entree();
    return codesortie;
}
