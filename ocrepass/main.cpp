// ocrepass: turns ballon.BMP yellow to white into ballon_jaune.BMP.
#include "pipeline.h"

extern const char nomprogramme[] = "ocrepass";
extern const char outfilename[] = "ballon_jaune.BMP";

int main()
{
    mettre_donnees_dans_tableau();
    filtrer_jaune();
    enregistrer_image_filtree();
    quitter();
    attendre_entree();
    return codesortie;
}
