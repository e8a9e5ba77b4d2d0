// The page's own words, in French and in English, chosen from the browser's
// language and switched by the button at the top; the programs' lines stay
// as they print them, in French. The French of the page's fixed texts is in
// index.html itself; here are their English, and both languages of every
// line the page puts together.
"use strict";

const MOTS = {
  fr: {
    autre_langue: "English",
    aucune: () => "Aucune image choisie.",
    lecture: (nom) => `Lecture de ${nom}…`,
    travail: (nom, octets) => `azurpass et ocrepass travaillent sur ${nom} (${octets} octets)…`,
    pretes: () => "Terminé : les deux images sont prêtes.",
    en_partie: (n) => `Terminé : ${n} image${n === 1 ? "" : "s"} sur 2 ; la console dit pourquoi.`,
    vide: () => "Terminé, mais le fichier choisi est vide : les deux programmes ont écrit des images vides, rien à voir.",
    impossible: (nom, cause) => `Impossible de lire ${nom} : ${cause}`,
    pas_gardees: (sorties) =>
      `Terminé, mais ce navigateur n’a pas eu la place de garder ${sorties.join(" et ")} pour le téléchargement, ` +
      `${sorties.length > 1 ? "qui ne sont donc pas offerts" : "qui n’est donc pas offert"} : fermez d’autres onglets ` +
      "(une fenêtre privée en garde moins), puis redonnez l’image.",
    pas_de_place: () =>
      "Ce navigateur n’a pas eu la place de garder le BMP fait de cette image, que les programmes auraient lu : " +
      "fermez d’autres onglets (une fenêtre privée en garde moins), puis redonnez l’image.",
    trop_grande: (mio, max) =>
      `Cette image est trop grande pour la page : son BMP ferait ${mio} Mio, et la page en prend au plus ${max} Mio. ` +
      "Réduisez-la, ou lancez les programmes eux-mêmes sur elle (voir README).",
    pas_dessinee: (largeur, hauteur) =>
      `Ce navigateur n’a pas pu dessiner cette image de ${largeur} × ${hauteur} pixels, au-delà de ce que ses canevas ` +
      "prennent : réduisez-la, ou convertissez-la en BMP vous-même (voir README).",
    illisible: (genre) =>
      `Ce navigateur ne sait pas lire ce fichier comme une image (il semble être ${MOTS.fr.genres[genre]}) : il est ` +
      "donné tel quel aux programmes.",
    genres: {
      tiff: "une image TIFF",
      heic: "une image HEIC",
      avif: "une image AVIF",
      pdf: "un document PDF",
      svg: "une image SVG ou un document XML",
      jpeg: "une image JPEG abîmée ou coupée",
      png: "une image PNG abîmée ou coupée",
      texte: "du texte",
      inconnu: "un fichier d’un genre inconnu",
    },
    convertie: (largeur, hauteur, retirees) =>
      `Image convertie en BMP 24 bits de ${largeur} × ${hauteur} pixels` +
      (retirees === 0 ? "" : ` (${retirees} colonne${retirees > 1 ? "s" : ""} retirée${retirees > 1 ? "s" : ""} à droite)`) +
      ", la transparence sur du blanc.",
    rayures: (bits, largeur, bourrage) =>
      "Le résultat sera rayé, car les groupes de trois octets ne tombent pas sur les pixels : " +
      (bits !== 24
        ? `ses pixels font ${bits} bits, pas 24`
        : `sa largeur, ${largeur} pixels, n’est pas un multiple de 4 : chaque ligne finit par ${bourrage} octet${bourrage > 1 ? "s" : ""} de bourrage`) +
      ". Pour l’éviter, donnez à la page l’image d’origine (PNG, JPEG…), dont elle fait un BMP 24 bits sans bourrage, " +
      "ou convertissez-la en BMP 24 bits d’une largeur multiple de 4.",
    statut: (statut) => `[code de sortie : ${statut}]`,
    remplacee: "remplacée par une autre image",
    arrete: "le programme s’est arrêté",
  },
  en: {
    autre_langue: "Français",
    aucune: () => "No picture chosen.",
    lecture: (nom) => `Reading ${nom}…`,
    travail: (nom, octets) => `azurpass and ocrepass are working on ${nom} (${octets} bytes)…`,
    pretes: () => "Done: both pictures are ready.",
    en_partie: (n) => `Done: ${n} picture${n === 1 ? "" : "s"} of 2; the console says why.`,
    vide: () => "Done, but the file chosen is empty: both programs wrote empty pictures, nothing to see.",
    impossible: (nom, cause) => `Cannot read ${nom}: ${cause}`,
    pas_gardees: (sorties) =>
      `Done, but this browser had no room to keep ${sorties.join(" and ")} for download, which ` +
      `${sorties.length > 1 ? "are" : "is"} therefore not offered: close other tabs (a private window keeps less), ` +
      "then give the picture again.",
    pas_de_place: () =>
      "This browser had no room to keep the BMP made of this picture, which the programs would have read: " +
      "close other tabs (a private window keeps less), then give the picture again.",
    trop_grande: (mio, max) =>
      `This picture is too large for the page: its BMP would be ${mio} MiB, and the page takes at most ${max} MiB. ` +
      "Make it smaller, or run the programs themselves on it (see README).",
    pas_dessinee: (largeur, hauteur) =>
      `This browser could not draw this picture of ${largeur} × ${hauteur} pixels, beyond what its canvases take: ` +
      "make it smaller, or convert it to BMP yourself (see README).",
    illisible: (genre) =>
      `This browser cannot read this file as a picture (it seems to be ${MOTS.en.genres[genre]}): it goes to the ` +
      "programs as it is.",
    genres: {
      tiff: "a TIFF picture",
      heic: "a HEIC picture",
      avif: "an AVIF picture",
      pdf: "a PDF document",
      svg: "an SVG picture or an XML document",
      jpeg: "a damaged or cut JPEG picture",
      png: "a damaged or cut PNG picture",
      texte: "text",
      inconnu: "a file of an unknown kind",
    },
    convertie: (largeur, hauteur, retirees) =>
      `Picture converted to a 24-bit BMP of ${largeur} × ${hauteur} pixels` +
      (retirees === 0 ? "" : ` (${retirees} column${retirees > 1 ? "s" : ""} cut on the right)`) +
      ", transparency on white.",
    rayures: (bits, largeur, bourrage) =>
      "The result will be striped, as the groups of three bytes do not fall on the pixels: " +
      (bits !== 24
        ? `its pixels are ${bits}-bit, not 24`
        : `its width, ${largeur} pixels, is not a multiple of 4: each row ends in ${bourrage} byte${bourrage > 1 ? "s" : ""} of padding`) +
      ". To avoid it, give the page the original picture (PNG, JPEG…), of which it makes a 24-bit BMP without padding, " +
      "or convert it to a 24-bit BMP whose width is a multiple of 4.",
    statut: (statut) => `[exit status: ${statut}]`,
    remplacee: "replaced by another picture",
    arrete: "the program stopped",
    // The fixed texts, by the data-mot of their element in index.html.
    page: {
      titre_page: "azurpass and ocrepass: a picture in blue and in yellow",
      intro:
        "Two colour filters, the console programs themselves: <strong>azurpass</strong> makes a picture's blue " +
        "version (blue and green at full), <strong>ocrepass</strong> its yellow version (green and red at full). " +
        "Everything happens in this browser: the picture never leaves this computer.",
      choisir_titre: "1. Choose a picture",
      choisir: "Choose a picture…",
      exemple: "Try the sample picture",
      depot:
        "or drop it on the page. A BMP file is read as it is, as <code>ballon.BMP</code>; another picture (PNG, " +
        "JPEG, GIF, WebP) is first converted to a 24-bit BMP. The page takes pictures whose BMP is at most 256 MiB " +
        "(a photo of about 9000 × 9000 pixels).",
      images_titre: "2. The three pictures",
      telecharger: "Download",
      consoles_titre: "3. What the programs say",
      note_entree:
        "The last line, « Appuyer sur la toucher ENTREE pour finir! » (press ENTER to finish), is the programs' own, " +
        "as they wait for ENTER in a console: here there is nothing to press. The programs speak French.",
      comment: "How does it work?",
      explication:
        "Each program reads the two fields of the file's header (its size and where the pixels start), then sets " +
        "to 255 two of the three bytes of each group of three, from the start of the pixels to the end of the " +
        "file: the first two for azurpass (blue and green), the last two for ocrepass (green and red). A 24-bit " +
        "picture whose width is a multiple of 4 comes out clean; otherwise stripes appear. A picture converted " +
        "here loses at most 3 columns on the right so that it does, and its transparency becomes white.",
      vie_privee:
        "The picture never leaves this computer, and the page cannot send anything: it declares that it may not " +
        "reach the network at all (its Content-Security-Policy). To see it, open the browser's developer tools " +
        "(F12): the Network tab shows only the page's own files, and a request to the outside is refused there.",
    },
    // The fixed names for a screen reader, by the data-nom of their element.
    noms: {
      image_ballon: "ballon.BMP, the picture read",
      image_azurpass: "ballon_bleu.BMP, azurpass's picture",
      image_ocrepass: "ballon_jaune.BMP, ocrepass's picture",
      travail_azurpass: "azurpass is working",
      travail_ocrepass: "ocrepass is working",
      telecharger_ballon: "Download ballon.BMP",
      telecharger_azurpass: "Download ballon_bleu.BMP",
      telecharger_ocrepass: "Download ballon_jaune.BMP",
    },
  },
};
