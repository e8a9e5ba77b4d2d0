// azurpass: turns ballon.BMP cyan to white into ballon_bleu.BMP.
#include "pipeline.h"

extern const char nomprogramme[] = "azurpass";
extern const char outfilename[] = "ballon_bleu.BMP";

int main()
{
    mettre_donnees_dans_tableau();
    filtrer_bleu();
    enregistrer_image_filtree();
    quitter();
    attendre_entree();
    return codesortie;
}
