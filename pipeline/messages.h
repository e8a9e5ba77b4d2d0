// Every line a run can write on standard error, after its program's name
// and " : ", said once: the words of a failure on a file, which the line
// follows with the file's name, " : " and the cause; and every other line,
// as its printf format. The documents that list them (docs/promesses.md,
// the manual pages) are checked against this table (test_etapes.cpp,
// Messages), so that a line changed here and not there fails a test.
// Macros, so that the compilers check each format against its arguments.
#ifndef MESSAGES_H
#define MESSAGES_H

#include <cinttypes>

// Failures on a file: "<words> <file> : <cause>".
#define ECHEC_OUVERTURE "impossible d'ouvrir"
#define ECHEC_LECTURE "erreur de lecture de"
#define ECHEC_CHARGEMENT "impossible de charger"
#define ECHEC_CREATION "impossible de creer"
#define ECHEC_ECRITURE "erreur d'ecriture de"
#define ECHEC_REMPLACEMENT "impossible de remplacer"
#define ECHEC_SYNCHRONISATION_DU_DOSSIER "erreur de synchronisation du dossier de"
#define ECHEC_SUPPRESSION "impossible de supprimer"

// What an open's failure may add after its cause.
#define PRECISION_LIEN_PLANTE " (lien symbolique d'un autre utilisateur dans un dossier ou chacun peut ecrire)"
#define PRECISION_AUTRE_CASSE " (le dossier contient %s, mais le nom doit etre exactement \"%s\")"

// The other failures.
#define ECHEC_AUTRE_IMAGE                                                                                              \
    "%s n'est pas une image BMP : convertissez-la d'abord en BMP (voir README, \"Your own picture\")"
#define ECHEC_TAILLE "taille hors limites dans %s : %" PRId32 " (image de 2 Gio ou plus, ou en-tete abime)"
#define ECHEC_SORTIE_STANDARD "erreur d'ecriture de la sortie standard : %s"

// Warnings: the run goes on.
#define ATTENTION_PAS_BM "attention : %s ne commence pas par \"BM\", ce n'est sans doute pas une image BMP"
#define ATTENTION_PLUS_COURT "attention : %s est plus court que sa taille de %llu octets : %llu octets nuls ajoutes"
#define ATTENTION_PLUS_LONG "attention : %s est plus long que sa taille de %llu octets : %llu octets laisses de cote"
#define ATTENTION_ARGUMENTS_NON_LUS "attention : arguments non lus (le programme lit toujours %s) : %s"
#define ATTENTION_DOSSIER_NON_SYNCHRONISE "attention : impossible de synchroniser le dossier de %s : %s"

#endif
