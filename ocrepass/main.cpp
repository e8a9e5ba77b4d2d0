// ocrepass: the four steps in their order, with its own filter. Its name and its
// output's name are its line of the table of programs (programmes.txt).
#include "pipeline.h"

int main()
{
    mettre_donnees_dans_tableau();
    filtrer_jaune();
    enregistrer_image_filtree();
    quitter();
    attendre_entree();
    return codesortie;
}
