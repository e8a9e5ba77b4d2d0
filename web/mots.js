// The page's own words, in French and in English, chosen from the browser's
// language and switched by the button at the top; the programs' lines stay
// as they print them, in French. The French of the page's fixed texts is in
// index.html itself; here are their English, both languages of every line
// the page puts together, and of every text that names the programs, made
// from their list (PROGRAMMES.liste, from the table of programs).
"use strict";

// What a byte of a group is, by its place: BMP keeps blue, green, red.
const COULEURS_DES_OCTETS = { fr: ["bleu", "vert", "rouge"], en: ["blue", "green", "red"] };
const NOMBRES = {
  fr: ["zéro", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf", "dix"],
  en: ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"],
};
const nombre = (langue, n) => NOMBRES[langue][n] ?? String(n);
const majuscule = (texte) => texte.charAt(0).toUpperCase() + texte.slice(1);

// "a, b et c", "a, b and c".
function enumerer(langue, mots) {
  const et = langue === "fr" ? " et " : " and ";
  return mots.length < 2 ? mots.join("") : `${mots.slice(0, -1).join(", ")}${et}${mots[mots.length - 1]}`;
}

// The colours of a program's two bytes, "bleu et vert".
const couleurs_des_octets = (langue, programme) =>
  enumerer(langue, [...programme.octets].sort().map((octet) => COULEURS_DES_OCTETS[langue][octet]));

// Where a program's two bytes sit in the group: "les deux premiers".
function place_des_octets(langue, programme) {
  const [premier, second] = [...programme.octets].sort();
  const places = {
    fr: { "0,1": "les deux premiers", "1,2": "les deux derniers", "0,2": "le premier et le dernier" },
    en: { "0,1": "the first two", "1,2": "the last two", "0,2": "the first and the last" },
  };
  return places[langue][`${premier},${second}`];
}

const noms_des_programmes = (langue) => enumerer(langue, PROGRAMMES.liste.map((programme) => programme.nom));
const d_un_nom = (nom) => (/^[aeiouyh]/i.test(nom) ? `d’${nom}` : `de ${nom}`);

const MOTS = {
  fr: {
    autre_langue: "English",
    aucune: () => "Aucune image choisie.",
    lecture: (nom) => `Lecture de ${nom}…`,
    conversion_en_cours: (nom) => `Conversion de ${nom} en BMP 24 bits…`,
    travail: (nom, octets, finis) =>
      `${noms_des_programmes("fr")} travaillent sur ${nom} (${octets} octets)…` +
      (finis > 0 ? ` ${finis} sur ${PROGRAMMES.liste.length} ${finis > 1 ? "ont" : "a"} fini.` : ""),
    apercus: (nom) => `Aperçus de ${nom}…`,
    pretes: () => `Terminé : les ${nombre("fr", PROGRAMMES.liste.length)} images sont prêtes.`,
    pretes_mais: (avertissements) =>
      `Terminé : les ${nombre("fr", PROGRAMMES.liste.length)} images sont faites, mais les programmes ont prévenu : ` +
      `${avertissements.join(" ; ")}`,
    coupees: (coupees, avertissements) =>
      `Terminé, mais ${coupees.length > 1 ? "ces images ne sont pas entières" : "cette image n’est pas entière"} : ` +
      coupees
        .map(([sortie, octets, annonces]) =>
          annonces === null
            ? `${sortie} a ${octets} octet${octets > 1 ? "s" : ""}, pas même un en-tête de BMP`
            : `${sortie} a ${octets} octet${octets > 1 ? "s" : ""}, son en-tête en annonce ${annonces}`,
        )
        .join(" ; ") +
      "." +
      (avertissements.length > 0 ? ` Les programmes ont prévenu : ${avertissements.join(" ; ")}` : ""),
    taille: (octets, largeur, hauteur) =>
      (largeur === null ? "" : `${largeur} × ${hauteur} pixels, `) + `${octets} octet${octets > 1 ? "s" : ""}`,
    en_partie: (n) => `Terminé : ${n} image${n === 1 ? "" : "s"} sur ${PROGRAMMES.liste.length} ; la console dit pourquoi.`,
    vide: (avertissements) =>
      `Terminé, mais le fichier choisi est vide : les ${nombre("fr", PROGRAMMES.liste.length)} programmes ont écrit ` +
      "des images vides, rien à voir." +
      (avertissements.length > 0 ? ` Ils ont prévenu : ${avertissements.join(" ; ")}` : ""),
    impossible: (nom) =>
      `Impossible de lire ${nom} : c’est peut-être un dossier, ou un fichier déplacé, supprimé ou changé depuis ` +
      "qu’il a été choisi. Choisissez ou déposez un fichier d’image.",
    dossier: (nom) => `${nom} est un dossier : choisissez ou déposez un fichier d’image.`,
    serie_en_cours: (i, n, nom) => `Image ${i} sur ${n} : ${nom}.`,
    serie_finie: (n) => `Les ${n} images sont passées ; chacune a sa ligne ci-dessous, avec ses fichiers.`,
    serie_arretee: (faites, n) =>
      `Arrêté : ${faites} image${faites > 1 ? "s" : ""} sur ${n} ${faites > 1 ? "sont passées" : "est passée"}.`,
    arretee: () => "Arrêté : l’image en cours et celles qui restaient ne passent pas.",
    zip_en_cours: () => "Préparation du zip de toutes les images…",
    zip_fait: () => "Le zip de toutes les images est prêt.",
    zip_impossible: () =>
      "Ce navigateur n’a pas pu faire le zip (la place lui a peut-être manqué) : téléchargez les images une à une.",
    zip_pret: (nom, octets) => `Télécharger ${nom} (${octets} octets)`,
    telecharger_fichier: (nom) => `Télécharger ${nom}`,
    pas_gardees: (sorties) =>
      `Terminé, mais ce navigateur n’a pas eu la place de garder ${sorties.join(" et ")} pour le téléchargement, ` +
      `${sorties.length > 1 ? "qui ne sont donc pas offerts" : "qui n’est donc pas offert"} : fermez d’autres onglets ` +
      "(une fenêtre privée en garde moins), puis redonnez l’image.",
    pas_de_place: () =>
      "Ce navigateur n’a pas eu la place de garder le BMP fait de cette image, que les programmes auraient lu : " +
      "fermez d’autres onglets (une fenêtre privée en garde moins), puis redonnez l’image.",
    trop_grande: (mio, max, largeur, hauteur) =>
      `Cette image${largeur === null ? "" : ` de ${largeur} × ${hauteur} pixels`} est trop grande pour la page : ` +
      `son BMP ferait ${mio} Mio, et la page en prend au plus ${max} Mio. ` +
      "Réduisez-la, ou lancez les programmes eux-mêmes sur elle (voir README).",
    entete_trop_grand: (mio, octets, max) =>
      `L’en-tête de ce BMP dit qu’il fait ${mio} Mio, mais le fichier n’a que ${octets} octet${octets > 1 ? "s" : ""} : ` +
      `les programmes prendraient la place que dit l’en-tête, et la page en prend au plus ${max} Mio. ` +
      "Corrigez le champ de taille de l’en-tête (octets 2 à 5), ou lancez les programmes eux-mêmes sur ce fichier (voir README).",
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
    convertie: (largeur, hauteur, retirees, taille_svg) =>
      `Image convertie en BMP 24 bits de ${largeur} × ${hauteur} pixels` +
      (retirees === 0 ? "" : ` (${retirees} colonne${retirees > 1 ? "s" : ""} retirée${retirees > 1 ? "s" : ""} à droite)`) +
      ", la transparence sur du blanc." +
      ({ viewbox: " Ce SVG ne dit pas toute sa taille : ce qui en manque vient de sa viewBox, un pixel par unité.",
        defaut: " Ce SVG ne dit pas toute sa taille : pour ce qu’il n’en dit pas, il a celle qu’une page donne par défaut, 300 × 150 pixels." }[taille_svg] ?? ""),
    rayures: (bits, largeur, bourrage, comprimee, convertie) =>
      "Le résultat sera rayé, car les groupes de trois octets ne tombent pas sur les pixels : " +
      (comprimee === "RLE"
        ? `ses pixels de ${bits} bit${bits > 1 ? "s" : ""} sont comprimés (RLE) : les programmes changent les ` +
          "octets du flux comprimé, et ce qui en sort ne se lit plus comme cette image"
        : comprimee !== null
        ? `ses pixels sont une image ${comprimee} comprimée dans le BMP`
        : bits < 16
        ? `ses pixels font ${bits} bit${bits > 1 ? "s" : ""}, pas 24 : ce sont des numéros dans une palette de ` +
          "couleurs ; les programmes changent ces numéros, pas la palette, et les pixels prennent d’autres couleurs de la palette"
        : bits !== 24
        ? `ses pixels font ${bits} bit${bits > 1 ? "s" : ""}, pas 24`
        : `sa largeur, ${largeur} pixel${largeur > 1 ? "s" : ""}, n’est pas un multiple de 4 : chaque ligne finit par ` +
          `${bourrage} octet${bourrage > 1 ? "s" : ""} de bourrage`) +
      (convertie
        ? ". Une image de moins de 4 pixels de large ne peut pas s’en passer."
        : ". Pour l’éviter, donnez à la page l’image d’origine (PNG, JPEG…), dont elle fait un BMP 24 bits sans " +
          "bourrage, ou convertissez-la en BMP 24 bits d’une largeur multiple de 4."),
    statut: (statut) => `[code de sortie : ${statut}]`,
    pas_d_apercu: "Pas d’aperçu : le navigateur ne sait pas lire ce fichier.",
    remplacee: "remplacée par une autre image",
    arrete: "le programme s’est arrêté",
  },
  en: {
    autre_langue: "Français",
    aucune: () => "No picture chosen.",
    lecture: (nom) => `Reading ${nom}…`,
    conversion_en_cours: (nom) => `Converting ${nom} to a 24-bit BMP…`,
    travail: (nom, octets, finis) =>
      `${noms_des_programmes("en")} are working on ${nom} (${octets} bytes)…` +
      (finis > 0 ? ` ${finis} of ${PROGRAMMES.liste.length} done.` : ""),
    apercus: (nom) => `Drawing the previews of ${nom}…`,
    pretes: () => `Done: ${PROGRAMMES.liste.length === 2 ? "both" : `all ${PROGRAMMES.liste.length}`} pictures are ready.`,
    pretes_mais: (avertissements) =>
      `Done: ${PROGRAMMES.liste.length === 2 ? "both" : `all ${PROGRAMMES.liste.length}`} pictures are made, but the ` +
      `programs warned: ${avertissements.join("; ")}`,
    coupees: (coupees, avertissements) =>
      `Done, but ${coupees.length > 1 ? "these pictures are not whole" : "this picture is not whole"}: ` +
      coupees
        .map(([sortie, octets, annonces]) =>
          annonces === null
            ? `${sortie} has ${octets} byte${octets === 1 ? "" : "s"}, not even a BMP header`
            : `${sortie} has ${octets} byte${octets === 1 ? "" : "s"}, its header says ${annonces}`,
        )
        .join("; ") +
      "." +
      (avertissements.length > 0 ? ` The programs warned: ${avertissements.join("; ")}` : ""),
    taille: (octets, largeur, hauteur) =>
      (largeur === null ? "" : `${largeur} × ${hauteur} pixels, `) + `${octets} byte${octets === 1 ? "" : "s"}`,
    en_partie: (n) => `Done: ${n} picture${n === 1 ? "" : "s"} of ${PROGRAMMES.liste.length}; the console says why.`,
    vide: (avertissements) =>
      `Done, but the file chosen is empty: ${PROGRAMMES.liste.length === 2 ? "both" : `all ${PROGRAMMES.liste.length}`} ` +
      "programs wrote empty pictures, nothing to see." +
      (avertissements.length > 0 ? ` They warned: ${avertissements.join("; ")}` : ""),
    impossible: (nom) =>
      `Cannot read ${nom}: it may be a folder, or a file moved, removed or changed since it was chosen. ` +
      "Choose or drop a picture file.",
    dossier: (nom) => `${nom} is a folder: choose or drop a picture file.`,
    serie_en_cours: (i, n, nom) => `Picture ${i} of ${n}: ${nom}.`,
    serie_finie: (n) => `All ${n} pictures have gone through; each has its row below, with its files.`,
    serie_arretee: (faites, n) => `Stopped: ${faites} of ${n} picture${n > 1 ? "s" : ""} went through.`,
    arretee: () => "Stopped: the picture under way and those left do not go through.",
    zip_en_cours: () => "Making the zip of every picture…",
    zip_fait: () => "The zip of every picture is ready.",
    zip_impossible: () => "This browser could not make the zip (it may have run out of room): download the pictures one by one.",
    zip_pret: (nom, octets) => `Download ${nom} (${octets} bytes)`,
    telecharger_fichier: (nom) => `Download ${nom}`,
    pas_gardees: (sorties) =>
      `Done, but this browser had no room to keep ${sorties.join(" and ")} for download, which ` +
      `${sorties.length > 1 ? "are" : "is"} therefore not offered: close other tabs (a private window keeps less), ` +
      "then give the picture again.",
    pas_de_place: () =>
      "This browser had no room to keep the BMP made of this picture, which the programs would have read: " +
      "close other tabs (a private window keeps less), then give the picture again.",
    trop_grande: (mio, max, largeur, hauteur) =>
      `This picture${largeur === null ? "" : ` of ${largeur} × ${hauteur} pixels`} is too large for the page: ` +
      `its BMP would be ${mio} MiB, and the page takes at most ${max} MiB. ` +
      "Make it smaller, or run the programs themselves on it (see README).",
    entete_trop_grand: (mio, octets, max) =>
      `This BMP's header says it is ${mio} MiB, but the file holds only ${octets} byte${octets > 1 ? "s" : ""}: ` +
      `the programs would take the room the header says, and the page takes at most ${max} MiB. ` +
      "Mend the header's size field (bytes 2 to 5), or run the programs themselves on this file (see README).",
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
    convertie: (largeur, hauteur, retirees, taille_svg) =>
      `Picture converted to a 24-bit BMP of ${largeur} × ${hauteur} pixels` +
      (retirees === 0 ? "" : ` (${retirees} column${retirees > 1 ? "s" : ""} cut on the right)`) +
      ", transparency on white." +
      ({ viewbox: " This SVG does not give all its size: what it lacks comes from its viewBox, a pixel a unit.",
        defaut: " This SVG does not give all its size: for what it does not say, it takes a page's default, 300 × 150 pixels." }[taille_svg] ?? ""),
    rayures: (bits, largeur, bourrage, comprimee, convertie) =>
      "The result will be striped, as the groups of three bytes do not fall on the pixels: " +
      (comprimee === "RLE"
        ? `its ${bits}-bit pixels are compressed (RLE): the programs change the bytes of the compressed stream, and ` +
          "what comes out no longer reads as this picture"
        : comprimee !== null
        ? `its pixels are a ${comprimee} picture compressed inside the BMP`
        : bits < 16
        ? `its pixels are ${bits}-bit, not 24: they are numbers in a palette of colours; the programs change those ` +
          "numbers, not the palette, and the pixels take other colours of the palette"
        : bits !== 24
        ? `its pixels are ${bits}-bit, not 24`
        : `its width, ${largeur} pixel${largeur > 1 ? "s" : ""}, is not a multiple of 4: each row ends in ${bourrage} ` +
          `byte${bourrage > 1 ? "s" : ""} of padding`) +
      (convertie
        ? ". A picture less than 4 pixels wide cannot do without it."
        : ". To avoid it, give the page the original picture (PNG, JPEG…), of which it makes a 24-bit BMP without " +
          "padding, or convert it to a 24-bit BMP whose width is a multiple of 4."),
    statut: (statut) => `[exit status: ${statut}]`,
    pas_d_apercu: "No preview: the browser cannot read this file.",
    remplacee: "replaced by another picture",
    arrete: "the program stopped",
    // The fixed texts, by the data-mot of their element in index.html.
    page: {
      choisir_titre: "1. Choose a picture",
      choisir: "Choose a picture…",
      exemple: "Try the sample picture",
      depot:
        "or drop it on the page, or paste it (Ctrl+V); several pictures go through one after the other. A BMP " +
        "file is read as it is, as <code>ballon.BMP</code>; another picture (PNG, " +
        "JPEG, GIF, WebP, SVG) is first converted to a 24-bit BMP. The page takes pictures whose BMP is at most 256 MiB " +
        "(a photo of about 9000 × 9000 pixels).",
      collage: "Or paste it here: Ctrl+V, or right-click then Paste.",
      telecharger: "Download",
      serie_titre: "All the pictures chosen",
      arreter: "Stop",
      tout: "Download all (zip)",
      consoles_titre: "3. What the programs say",
      note_entree:
        "The last line, « Appuyer sur la toucher ENTREE pour finir! » (press ENTER to finish), is the programs' own, " +
        "as they wait for ENTER in a console: here there is nothing to press. The programs speak French.",
      comment: "How does it work?",
      vie_privee:
        "The picture never leaves this computer, and the page cannot send anything: it declares that it may not " +
        "reach the network at all (its Content-Security-Policy). To see it, open the browser's developer tools " +
        "(F12): the Network tab shows only the page's own files, and a request to the outside is refused there.",
    },
    // The fixed names for a screen reader, by the data-nom of their element.
    noms: {
      image_ballon: "ballon.BMP, the picture read",
      telecharger_ballon: "Download ballon.BMP",
      collage: "Paste a picture here",
    },
  },
};

// The texts that name the programs, by the data-mot of their element, in
// each language, made from the list of the programs.
MOTS.fr.sur_les_programmes = {
  titre_page: () =>
    `${noms_des_programmes("fr")} : une image ${enumerer("fr", PROGRAMMES.liste.map((p) => `en ${p.couleur.fr}`))}`,
  titre: () => noms_des_programmes("fr"),
  intro: () =>
    `${majuscule(nombre("fr", PROGRAMMES.liste.length))} filtres de couleur, les programmes en ` +
    "console eux-mêmes : " +
    PROGRAMMES.liste
      .map(
        (p, i) =>
          `<strong>${p.nom}</strong> ${i === 0 ? "fait d’une image " : ""}sa version ${p.couleur.fr_version} ` +
          `(${couleurs_des_octets("fr", p)} à fond)`,
      )
      .join(", ") +
    ". Tout se fait dans ce navigateur : l’image ne quitte pas cet ordinateur.",
  images_titre: () => `2. Les ${nombre("fr", PROGRAMMES.liste.length + 1)} images`,
  explication: () =>
    "Chaque programme lit les deux champs de l’en-tête du fichier (sa taille et le début des pixels), puis met à " +
    "255 deux des trois octets de chaque groupe de trois, du début des pixels à la fin du fichier : " +
    PROGRAMMES.liste.map((p) => `${place_des_octets("fr", p)} pour ${p.nom} (${couleurs_des_octets("fr", p)})`).join(", ") +
    ". Une image de 24 bits dont la largeur est un multiple de 4 en sort propre ; sinon des rayures apparaissent. " +
    "Une image convertie ici perd au plus 3 colonnes à droite, pour que ce soit le cas, et sa transparence devient " +
    "du blanc.",
};
MOTS.en.sur_les_programmes = {
  titre_page: () =>
    `${noms_des_programmes("en")}: a picture ${enumerer("en", PROGRAMMES.liste.map((p) => `in ${p.couleur.en}`))}`,
  titre: () => noms_des_programmes("en"),
  intro: () =>
    `${majuscule(nombre("en", PROGRAMMES.liste.length))} colour filters, the console programs themselves: ` +
    PROGRAMMES.liste
      .map(
        (p, i) =>
          `<strong>${p.nom}</strong> ${i === 0 ? "makes a picture's" : "its"} ${p.couleur.en} version ` +
          `(${couleurs_des_octets("en", p)} at full)`,
      )
      .join(", ") +
    ". Everything happens in this browser: the picture never leaves this computer.",
  images_titre: () => `2. The ${nombre("en", PROGRAMMES.liste.length + 1)} pictures`,
  explication: () =>
    "Each program reads the two fields of the file's header (its size and where the pixels start), then sets " +
    "to 255 two of the three bytes of each group of three, from the start of the pixels to the end of the " +
    "file: " +
    PROGRAMMES.liste.map((p) => `${place_des_octets("en", p)} for ${p.nom} (${couleurs_des_octets("en", p)})`).join(", ") +
    ". A 24-bit picture whose width is a multiple of 4 comes out clean; otherwise stripes appear. A picture " +
    "converted here loses at most 3 columns on the right so that it does, and its transparency becomes white.",
};

// Each program's names for a screen reader, by the data-nom of its elements.
MOTS.fr.noms_du_programme = {
  image: (p) => `${p.sortie}, l’image ${d_un_nom(p.nom)}`,
  travail: (p) => `${p.nom} travaille`,
  telecharger: (p) => `Télécharger ${p.sortie}`,
};
MOTS.en.noms_du_programme = {
  image: (p) => `${p.sortie}, ${p.nom}'s picture`,
  travail: (p) => `${p.nom} is working`,
  telecharger: (p) => `Download ${p.sortie}`,
};
