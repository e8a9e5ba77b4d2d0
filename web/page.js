// The page: takes a picture, makes it ballon.BMP (a BMP as it is, any other
// picture the browser can decode converted to a clean 24-bit BMP), runs every
// program on it, each in a worker of its own, and shows the pictures and
// what each program printed.
"use strict";

// WebAssembly SIMD, where the engine takes it (Chromium 91, Firefox 89,
// Safari 16.4 and later): a module that uses it, checked without being run.
const SIMD = WebAssembly.validate(
  new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]),
);

// Each program's module: the one built with SIMD where the engine has it,
// the same steps without it elsewhere.
const programmes = PROGRAMMES.liste.map((programme) => ({
  ...programme,
  source: SIMD ? programme.module_simd : programme.module,
}));

// Each program's figure and console, made from the page's models, in the
// order of the list.
function batir_les_programmes() {
  const modele_image = document.getElementById("modele-image");
  const modele_console = document.getElementById("modele-console");
  for (const programme of programmes) {
    const figure = modele_image.content.firstElementChild.cloneNode(true);
    figure.id = `image-${programme.nom}`;
    figure.querySelector("code").textContent = programme.sortie;
    figure.querySelector("a").download = programme.sortie;
    for (const element of figure.querySelectorAll("[data-nom]")) element.dataset.programme = programme.nom;
    modele_image.before(figure);
    const bloc = modele_console.content.firstElementChild.cloneNode(true);
    const titre = bloc.querySelector("h3");
    titre.id = `titre-console-${programme.nom}`;
    titre.textContent = programme.nom;
    const console = bloc.querySelector("pre");
    console.id = `console-${programme.nom}`;
    console.setAttribute("aria-labelledby", titre.id);
    modele_console.before(bloc);
  }
}
batir_les_programmes();

const resultats = document.getElementById("resultats");
const etat = document.getElementById("etat");
const conversion = document.getElementById("conversion");
const rayures = document.getElementById("rayures");
const illisible = document.getElementById("illisible");

// ---- The page's words ----------------------------------------------------------

// The fixed texts' French, as index.html holds them, and their names for a
// screen reader; those that name the programs are made (mots.js).
const francais = {};
const noms_francais = {};
for (const element of document.querySelectorAll("[data-mot]")) francais[element.dataset.mot] ??= element.innerHTML;
for (const element of document.querySelectorAll("[data-nom]:not([data-programme])"))
  noms_francais[element.dataset.nom] = element.getAttribute("aria-label");
const par_nom = new Map(programmes.map((programme) => [programme.nom, programme]));

// A fixed text in the page's language, by its element's data-mot.
function texte_fixe(mot) {
  const fait = MOTS[langue].sur_les_programmes[mot];
  if (fait !== undefined) return fait();
  return langue === "fr" ? francais[mot] : MOTS.en.page[mot];
}

// An element's name for a screen reader in the page's language.
function nom_pour_lecteur(element) {
  const programme = par_nom.get(element.dataset.programme);
  if (programme !== undefined) return MOTS[langue].noms_du_programme[element.dataset.nom](programme);
  return langue === "fr" ? noms_francais[element.dataset.nom] : MOTS.en.noms[element.dataset.nom];
}

// French for a browser that asks for it first, English otherwise, unless the
// user chose with the button (kept where the browser lets a file page keep it).
function langue_du_navigateur() {
  try {
    const choisie = localStorage.getItem("langue");
    if (choisie === "fr" || choisie === "en") return choisie;
  } catch {
    // no storage for this page: the browser's language decides
  }
  const demandee = navigator.languages?.[0] ?? navigator.language ?? "fr";
  return demandee.toLowerCase().startsWith("fr") ? "fr" : "en";
}
let langue = langue_du_navigateur();

// Each line the page has put together, by its words and values, so that the
// other language can say it again.
const dits = new Map();

// Shows on `element` the line `cle` of the page's words, made of `valeurs`;
// no `cle`: nothing, and the element is hidden.
function dire(element, cle, ...valeurs) {
  element.hidden = cle === null;
  if (cle === null) {
    dits.delete(element);
    element.textContent = "";
    return;
  }
  dits.set(element, [cle, valeurs]);
  element.textContent = MOTS[langue][cle](...valeurs);
}

const bouton_langue = document.getElementById("langue");

function appliquer_la_langue() {
  document.documentElement.lang = langue;
  for (const element of document.querySelectorAll("[data-mot]")) element.innerHTML = texte_fixe(element.dataset.mot);
  for (const element of document.querySelectorAll("[data-nom]")) element.setAttribute("aria-label", nom_pour_lecteur(element));
  for (const [element, [cle, valeurs]] of dits) element.textContent = MOTS[langue][cle](...valeurs);
  for (const statut of document.querySelectorAll(".console .statut")) statut.textContent = MOTS[langue].statut(statut.dataset.statut);
  bouton_langue.textContent = MOTS[langue].autre_langue;
  bouton_langue.lang = langue === "fr" ? "en" : "fr";
}

bouton_langue.addEventListener("click", () => {
  langue = langue === "fr" ? "en" : "fr";
  try {
    localStorage.setItem("langue", langue);
  } catch {
    // kept for this visit only
  }
  appliquer_la_langue();
});

// What the last run took, for the benchmark: per program, from the picture
// sent to its worker to its results back, and when its work began and
// ended, on a clock the workers share; for the page, from the file chosen
// to every run shown.
window.mesures = { simd: SIMD };

// The blob URLs the page shows, given back when another picture comes.
let adresses = [];

// The run whose results the page shows: a run's results that come after
// another picture was chosen are dropped.
let tour_en_cours = 0;

function adresse_de(blob) {
  const url = URL.createObjectURL(blob);
  adresses.push(url);
  return url;
}

// The widest a preview is drawn: more than a screen shows of it.
const LARGEUR_APERCU = 800;

// Draws a preview of the picture `source` (a Blob, or bytes the page hands
// over) on `toile`. A worker decodes it, cut down to a preview's size, and
// hands back the small picture, which the canvas takes as it is: a picture of
// 64 MiB decoded or drawn on the page's thread would hold it for a second in
// some engines. Nothing is drawn if another picture has come since (`tour`)
// or if the browser cannot read this one.
async function dessiner_apercu(toile, source, tour) {
  let image;
  try {
    ({ image } = await a_part(code_de_l_apercu, source));
  } catch (erreur) {
    if (!erreur.remplacee && tour === tour_en_cours) toile.parentElement.dataset.apercu = "impossible";
    return;
  }
  if (tour !== tour_en_cours) {
    image.close();
    return;
  }
  toile.width = image.width;
  toile.height = image.height;
  toile.getContext("bitmaprenderer").transferFromImageBitmap(image);
  toile.hidden = false;
}

// Shows `octets` (a Blob, or bytes) in the figure `id` and offers for
// download the Blob `blob`; a null `octets` shows nothing, a null `blob`
// offers nothing.
function montrer(id, octets, tour, blob) {
  const figure = document.getElementById(id);
  const toile = figure.querySelector("canvas");
  const lien = figure.querySelector("a");
  toile.hidden = true;
  delete toile.parentElement.dataset.apercu;
  lien.hidden = blob === null;
  if (blob === null) lien.removeAttribute("href");
  else lien.href = adresse_de(blob);
  // A Blob holds a copy: the bytes themselves go to the preview's worker.
  if (octets !== null) dessiner_apercu(toile, octets, tour);
}

// What the page offers for download of `octets`: a Blob (a file chosen) as it
// is; of bytes it made or got back, a Blob once the browser holds it whole,
// or null if it could not store it (its cap on the memory of all Blobs,
// say): reading its last byte waits until it is whole, and fails if it never
// will be. Null for null.
async function a_offrir(octets) {
  if (octets === null || octets instanceof Blob) return octets;
  const blob = new Blob([octets], { type: "image/bmp" });
  try {
    await blob.slice(-1).arrayBuffer();
    return blob;
  } catch {
    return null;
  }
}

// ---- A picture of any kind, as ballon.BMP ------------------------------------

function commence_par_bm(octets) {
  return octets.length >= 2 && octets[0] === 0x42 && octets[1] === 0x4d;
}

// The most the page takes: a ballon.BMP of 256 MiB. Each program holds the
// picture and its output in its worker's memory, and the page the three
// pictures: some five times the picture in all, which a tab holds on most
// computers and phones.
const OCTETS_MAX = 256 * 2 ** 20;

function en_mio(octets) {
  return Math.ceil(octets / 2 ** 20);
}

function trop_grande(octets) {
  return ["trop_grande", en_mio(octets), en_mio(OCTETS_MAX)];
}

// The size of the BMP that bmp_de makes of a picture of `largeur` × `hauteur` pixels.
function taille_du_bmp(largeur, hauteur) {
  const gardee = largeur >= 4 ? largeur - (largeur % 4) : largeur;
  return 54 + Math.ceil((gardee * 3) / 4) * 4 * hauteur;
}

// The size of the picture `fichier`, as the browser reads it from its header
// without decoding its pixels; null when it cannot read it.
async function dimensions_de(fichier) {
  const url = URL.createObjectURL(fichier);
  try {
    const image = new Image();
    image.src = url;
    await new Promise((charge, echoue) => {
      image.onload = charge;
      image.onerror = echoue;
    });
    return { largeur: image.naturalWidth, hauteur: image.naturalHeight };
  } catch {
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

// What a file the browser cannot read seems to be, from its first bytes: a
// key of the page's words' genres.
function ce_qu_il_semble_etre(octets) {
  const texte = String.fromCharCode(...octets);
  if (texte.startsWith("II*\0") || texte.startsWith("MM\0*")) return "tiff";
  if (/^....ftyp(heic|heix|mif1|msf1)/s.test(texte)) return "heic";
  if (/^....ftypavif/s.test(texte)) return "avif";
  if (texte.startsWith("%PDF")) return "pdf";
  if (/<svg|<\?xml/.test(texte)) return "svg";
  if (/^\xFF\xD8/.test(texte)) return "jpeg";
  if (texte.startsWith("\x89PNG")) return "png";
  if (octets.length > 0 && octets.every((o) => o === 9 || o === 10 || o === 13 || (o >= 32 && o < 127))) return "texte";
  return "inconnu";
}

// A 24-bit BMP of the decoded picture `image`: its width cut to a multiple
// of 4 (at most 3 columns, and never below 1) so that rows need no padding,
// transparency on white, rows bottom up, bytes blue, green, red. Null when
// the browser could not draw it whole: a canvas beyond its limits draws
// nothing and reads back black, which must never pass for the picture.
// `toile_de` makes a canvas of a size: the page's, or a worker's
// OffscreenCanvas (this function is also the conversion worker's code).
function bmp_de(image, toile_de) {
  const largeur = image.width >= 4 ? image.width - (image.width % 4) : image.width;
  const hauteur = image.height;
  const toile = toile_de(largeur, hauteur);
  const contexte = toile.getContext("2d", { willReadFrequently: true });
  contexte.fillStyle = "#ffffff";
  contexte.fillRect(0, 0, largeur, hauteur);
  const coin = contexte.getImageData(largeur - 1, hauteur - 1, 1, 1).data;
  if (coin[0] !== 255 || coin[1] !== 255 || coin[2] !== 255 || coin[3] !== 255) return null;
  contexte.drawImage(image, 0, 0);
  const pixels = contexte.getImageData(0, 0, largeur, hauteur).data;
  const ligne = Math.ceil((largeur * 3) / 4) * 4;
  const taille = 54 + ligne * hauteur;
  const octets = new Uint8Array(taille);
  const vue = new DataView(octets.buffer);
  octets.set([0x42, 0x4d]);
  vue.setUint32(2, taille, true);
  vue.setUint32(10, 54, true);
  vue.setUint32(14, 40, true);
  vue.setInt32(18, largeur, true);
  vue.setInt32(22, hauteur, true);
  vue.setUint16(26, 1, true);
  vue.setUint16(28, 24, true);
  vue.setUint32(34, ligne * hauteur, true);
  vue.setInt32(38, 2835, true); // 72 dots an inch
  vue.setInt32(42, 2835, true);
  for (let y = 0; y < hauteur; ++y) {
    const vers = 54 + (hauteur - 1 - y) * ligne;
    for (let x = 0; x < largeur; ++x) {
      const de = (y * largeur + x) * 4;
      octets[vers + x * 3] = pixels[de + 2];
      octets[vers + x * 3 + 1] = pixels[de + 1];
      octets[vers + x * 3 + 2] = pixels[de];
    }
  }
  return { octets, largeur, hauteur, retirees: image.width - largeur };
}

// The picture `fichier` decoded and made a BMP on the page's own thread, as
// bmp_de makes it; null when it cannot be drawn whole. Throws when the
// browser cannot decode it.
async function convertir_ici(fichier) {
  const image = await createImageBitmap(fichier);
  let bmp;
  try {
    bmp = bmp_de(image, (largeur, hauteur) => Object.assign(document.createElement("canvas"), { width: largeur, height: hauteur }));
  } catch {
    bmp = null; // a canvas the browser refuses outright
  }
  image.close();
  return bmp;
}

// ---- Work away from the page's thread ----------------------------------------

// The bytes a worker of the page's works on: those it was sent, or those
// of the Blob it was sent; null when it may not read the page's Blob
// (WebKit, for a page opened from file://), which a_part then reads for it.
// Part of the workers' code.
async function octets_de(donnee) {
  if (!(donnee instanceof Blob)) return new Uint8Array(donnee.buffer, donnee.byteOffset, donnee.byteLength);
  try {
    return new Uint8Array(await donnee.arrayBuffer());
  } catch {
    return null;
  }
}

// The picture `octets` decoded, as an ImageBitmap. A PNG, GIF or WebP goes
// through the engine's ImageDecoder where it has one: Firefox decodes a
// Blob given to a worker's createImageBitmap on the page's thread, holding
// it, and its ImageDecoder does not. Any other picture, and a JPEG, which
// createImageBitmap turns as its EXIF says, goes to createImageBitmap. Part
// of the conversion worker's code.
async function image_de(octets) {
  const debut = String.fromCharCode(...octets.subarray(0, 12));
  const genre = debut.startsWith("\x89PNG")
    ? "image/png"
    : debut.startsWith("GIF8")
      ? "image/gif"
      : debut.startsWith("RIFF") && debut.endsWith("WEBP")
        ? "image/webp"
        : null;
  if (genre !== null && typeof ImageDecoder !== "undefined" && (await ImageDecoder.isTypeSupported(genre))) {
    const decodeur = new ImageDecoder({ data: octets, type: genre });
    try {
      const { image } = await decodeur.decode();
      try {
        return await createImageBitmap(image);
      } finally {
        image.close();
      }
    } catch {
      // createImageBitmap may read what this decoder does not
    } finally {
      decodeur.close();
    }
  }
  return createImageBitmap(new Blob([octets]));
}

// The conversion worker's code: bmp_de itself, on an OffscreenCanvas, and
// back to the page the BMP's bytes, without a copy.
const code_du_convertisseur = `"use strict";
${octets_de.toString()}
${image_de.toString()}
${bmp_de.toString()}
self.onmessage = async (message) => {
  const decodee = message.data instanceof ImageBitmap;
  const octets = decodee ? null : await octets_de(message.data);
  if (!decodee && octets === null) {
    self.postMessage({ blob_illisible: true });
    return;
  }
  let image;
  try {
    image = decodee ? message.data : await image_de(octets);
  } catch (erreur) {
    self.postMessage({ echec: String(erreur) });
    return;
  }
  let bmp;
  try {
    bmp = bmp_de(image, (largeur, hauteur) => new OffscreenCanvas(largeur, hauteur));
  } catch {
    bmp = null;
  }
  image.close();
  self.postMessage({ bmp }, bmp ? [bmp.octets.buffer] : []);
};`;

// A preview of the BMP of `taille` bytes that `lire` reads (its bytes from
// `debut` to `fin`), at most `largeur_max` pixels wide, as an ImageData:
// each of its pixels the mean of the pixels it stands for, read a band of
// rows at a time, so that a picture read from its Blob is never held whole.
// Null for a BMP other than uncompressed 24- or 32-bit, or too short for
// its rows, which the browser's own decoder then reads. Part of the preview
// worker's code: read here, the pictures this page makes and gets back are
// never decoded on the page's thread (Firefox decodes a worker's Blob there).
function apercu_bmp(lire, taille, largeur_max) {
  const entete = lire(0, 54);
  if (entete.length < 54 || entete[0] !== 0x42 || entete[1] !== 0x4d) return null;
  const vue = new DataView(entete.buffer, entete.byteOffset, entete.length);
  const debut = vue.getUint32(10, true);
  const largeur = vue.getInt32(18, true);
  const hauteur = Math.abs(vue.getInt32(22, true));
  const bits = vue.getUint16(28, true);
  const octets_par_pixel = bits / 8;
  if (vue.getUint32(14, true) < 40 || (bits !== 24 && bits !== 32) || vue.getUint32(30, true) !== 0) return null;
  if (largeur <= 0 || hauteur === 0) return null;
  const ligne = Math.ceil((largeur * bits) / 32) * 4;
  if (debut + ligne * hauteur > taille) return null;
  const l = Math.min(largeur, largeur_max);
  const h = Math.max(1, Math.round((hauteur * l) / largeur));
  const pixels = new Uint8ClampedArray(l * h * 4);
  const sommes = new Float64Array(l * 3);
  const comptes = new Float64Array(l);
  const colonne = new Uint32Array(largeur);
  for (let x = 0; x < largeur; ++x) colonne[x] = Math.floor((x * l) / largeur);
  const de_bas_en_haut = vue.getInt32(22, true) > 0;
  let y = 0;
  for (let j = 0; j < h; ++j) {
    sommes.fill(0);
    comptes.fill(0);
    const fin = Math.min(hauteur, Math.max(y + 1, Math.floor(((j + 1) * hauteur) / h)));
    // Rows y to fin - 1 from the top: one stretch of the file.
    const premiere = de_bas_en_haut ? hauteur - fin : y;
    const bande = lire(debut + premiere * ligne, debut + (premiere + fin - y) * ligne);
    for (; y < fin; ++y) {
      let p = ((de_bas_en_haut ? hauteur - 1 - y : y) - premiere) * ligne;
      for (let x = 0; x < largeur; ++x, p += octets_par_pixel) {
        const i = colonne[x];
        sommes[i * 3] += bande[p + 2];
        sommes[i * 3 + 1] += bande[p + 1];
        sommes[i * 3 + 2] += bande[p];
        comptes[i] += 1;
      }
    }
    for (let i = 0; i < l; ++i) {
      const q = (j * l + i) * 4;
      pixels[q] = sommes[i * 3] / comptes[i];
      pixels[q + 1] = sommes[i * 3 + 1] / comptes[i];
      pixels[q + 2] = sommes[i * 3 + 2] / comptes[i];
      pixels[q + 3] = 255;
    }
  }
  return new ImageData(pixels, l, h);
}

// The preview of `donnee` (a Blob, read here a band at a time, or bytes),
// cut down to `largeur_max` pixels wide, as an ImageBitmap. Part of the
// preview worker's code.
async function apercu_de(donnee, largeur_max) {
  const blob = donnee instanceof Blob;
  const octets = blob ? null : new Uint8Array(donnee.buffer, donnee.byteOffset, donnee.byteLength);
  const lire = blob
    ? (debut, fin) => new Uint8Array(new FileReaderSync().readAsArrayBuffer(donnee.slice(debut, fin)))
    : (debut, fin) => octets.subarray(debut, fin);
  const lue = apercu_bmp(lire, blob ? donnee.size : octets.length, largeur_max);
  if (lue) return createImageBitmap(lue);
  const entete = lire(0, 26);
  const largeur = entete.length === 26 ? Math.abs(new DataView(entete.buffer, entete.byteOffset).getInt32(18, true)) : 0;
  const reduite = largeur > largeur_max ? { resizeWidth: largeur_max, resizeQuality: "medium" } : {};
  return createImageBitmap(blob ? donnee : new Blob([octets]), reduite);
}

// The preview worker's code: the picture read, cut down to a preview's
// width, and back to the page as a bitmap, without a copy. A Blob it could
// not make a preview of may be one it may not read (WebKit, for a page
// opened from file://): it asks for its bytes.
const code_de_l_apercu = `"use strict";
${apercu_bmp.toString()}
${apercu_de.toString()}
self.onmessage = async (message) => {
  try {
    const image = await apercu_de(message.data, ${LARGEUR_APERCU});
    self.postMessage({ image }, [image]);
  } catch (erreur) {
    self.postMessage(message.data instanceof Blob ? { blob_illisible: true } : { echec: String(erreur) });
  }
};`;

// For a worker that may not read the page's Blob `blob` (WebKit, for a
// page opened from file://): the page reads it and hands over its bytes,
// without a copy, in the message `message_de` makes of them; `rejeter`
// gets what went wrong.
function donner_les_octets(travailleur, blob, message_de, rejeter) {
  blob.arrayBuffer().then((tampon) => travailleur.postMessage(message_de(new Uint8Array(tampon)), [tampon]), rejeter);
}

// Runs the worker code `code` once on `donnee` (a Blob; or bytes or a
// decoded picture, which it is handed without a copy) and resolves to what
// it sends back; rejects with what it says went wrong. A worker that may
// not read the page's Blob says so, and the page reads it and hands over
// its bytes. A newer picture ends it.
function a_part(code, donnee) {
  return new Promise((resoudre, rejeter) => {
    const url = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
    const travailleur = new Worker(url);
    URL.revokeObjectURL(url);
    const finir_le_travail = () => {
      en_marche.delete(travailleur);
      travailleur.terminate();
    };
    en_marche.set(travailleur, rejeter);
    travailleur.onmessage = (message) => {
      if (message.data.blob_illisible) {
        donner_les_octets(travailleur, donnee, (octets) => octets, (erreur) => {
          finir_le_travail();
          rejeter(erreur);
        });
        return;
      }
      finir_le_travail();
      if (message.data.echec !== undefined) rejeter(new Error(message.data.echec));
      else resoudre(message.data);
    };
    travailleur.onerror = (erreur) => {
      erreur.preventDefault();
      finir_le_travail();
      rejeter(new Error(erreur.message));
    };
    travailleur.postMessage(donnee, donnee instanceof Blob ? [] : [donnee instanceof ImageBitmap ? donnee : donnee.buffer]);
  });
}

// The picture converted in a worker of its own, so that the page's thread
// decodes and converts nothing at full size. Where that worker cannot
// decode it (WebKit's cannot read a Blob of a file:// page's, not even one
// of its own, for createImageBitmap), the page decodes it, and the worker
// converts what it decoded. Throws where the engine has no OffscreenCanvas,
// or where neither could decode the picture: the page then tries to convert
// it itself.
async function convertir_a_part(fichier) {
  if (typeof OffscreenCanvas === "undefined") throw new Error("no OffscreenCanvas");
  try {
    return (await a_part(code_du_convertisseur, fichier)).bmp;
  } catch (erreur) {
    if (erreur.remplacee) throw erreur;
  }
  return (await a_part(code_du_convertisseur, await createImageBitmap(fichier))).bmp;
}

// The file the programs read, as a Blob (or, converted, its bytes), and what
// the page says of it: a BMP as it is; any other picture the browser can
// decode, converted; any
// other file as it is, for the programs to judge, saying that the browser
// cannot read it. `note`: the converted picture's size and the columns cut;
// `illisible`: what the file seems to be; `refus`: the page's own line, as
// its words and values, when it takes no such picture (beyond its size, or
// beyond what the browser can draw).
async function ballon_de(fichier) {
  const debut = new Uint8Array(await fichier.slice(0, 16).arrayBuffer());
  if (commence_par_bm(debut)) {
    // The programs take the size field's worth of memory, whatever the file holds.
    const champ = debut.length >= 6 ? new DataView(debut.buffer).getUint32(2, true) : 0;
    const taille = Math.max(fichier.size, champ);
    return taille > OCTETS_MAX ? { refus: trop_grande(taille) } : { ballon: fichier, note: null };
  }
  const tel_quel = { ballon: fichier, note: null, illisible: ce_qu_il_semble_etre(debut) };
  const dimensions = await dimensions_de(fichier);
  if (dimensions === null) return tel_quel;
  const taille = taille_du_bmp(dimensions.largeur, dimensions.hauteur);
  if (taille > OCTETS_MAX) return { refus: trop_grande(taille) };
  let bmp;
  try {
    bmp = await convertir_a_part(fichier);
  } catch (erreur) {
    if (erreur.remplacee) throw erreur; // a newer picture: nothing more for this one
    try {
      bmp = await convertir_ici(fichier);
    } catch {
      return tel_quel;
    }
  }
  if (bmp === null) return { refus: ["pas_dessinee", dimensions.largeur, dimensions.hauteur] };
  return { ballon: bmp.octets, note: [bmp.largeur, bmp.hauteur, bmp.retirees] };
}

// Why the programs will stripe the BMP `ballon`, which they read as it is:
// their groups of three bytes are pixels only for 24-bit pixels in rows that
// need no padding. Its bits a pixel, width and padding a row, or null when
// they will not stripe it, or when its header says too little to tell.
async function raison_des_rayures(ballon) {
  const entete = new Uint8Array(await ballon.slice(0, 30).arrayBuffer());
  if (entete.length < 30 || !commence_par_bm(entete)) return null;
  const vue = new DataView(entete.buffer);
  const largeur = Math.abs(vue.getInt32(18, true));
  const bits = vue.getUint16(28, true);
  const bourrage = (4 - ((largeur * 3) % 4)) % 4;
  return bits === 24 && bourrage === 0 ? null : [bits, largeur, bourrage];
}

// ---- Both programs, each in a worker -----------------------------------------

// A worker made from text: a page opened from file:// may not load a worker's
// script from a file, but it may from a Blob.
function travailleur_de(programme) {
  const script = new Blob([programme.source, "\n", PROGRAMMES.travailleur], { type: "text/javascript" });
  const url = URL.createObjectURL(script);
  const travailleur = new Worker(url);
  URL.revokeObjectURL(url);
  // One that fails while it waits for a picture (its script could not be
  // run: the tab short of memory, say) would never answer it: it says so,
  // and is not taken.
  travailleur.onerror = (erreur) => {
    erreur.preventDefault();
    travailleur.hors_d_usage = true;
  };
  return travailleur;
}

// Each program's next worker, started ahead so that its module is ready when
// a picture comes; each run takes it and starts the one after.
const prets = new Map(programmes.map((programme) => [programme, travailleur_de(programme)]));

function prendre_travailleur(programme) {
  let travailleur = prets.get(programme);
  if (travailleur.hors_d_usage) {
    travailleur.terminate();
    travailleur = travailleur_de(programme);
  }
  prets.set(programme, travailleur_de(programme));
  return travailleur;
}

// The workers of the run under way, each with what ends its run: a newer
// picture ends them, so that nothing of an earlier one goes on beside it.
const en_marche = new Map();

function arreter_les_travailleurs() {
  for (const [travailleur, rejeter] of en_marche) {
    travailleur.terminate();
    rejeter(Object.assign(new Error(MOTS[langue].remplacee), { remplacee: true }));
  }
  en_marche.clear();
}

// Runs `programme` on the Blob `ballon`; resolves to what the worker sends back.
function executer(programme, ballon) {
  return new Promise((resoudre_le_tour, rejeter_le_tour) => {
    const debut = performance.now();
    const travailleur = prendre_travailleur(programme);
    const resoudre = (valeur) => {
      en_marche.delete(travailleur);
      resoudre_le_tour(valeur);
    };
    const rejeter = (erreur) => {
      en_marche.delete(travailleur);
      rejeter_le_tour(erreur);
    };
    en_marche.set(travailleur, rejeter);
    travailleur.onmessage = (message) => {
      if (message.data.blob_illisible) {
        donner_les_octets(travailleur, ballon, (octets) => ({ octets, sortie: programme.sortie }), rejeter);
        return;
      }
      travailleur.terminate();
      if (message.data.erreur !== undefined) {
        rejeter(new Error(message.data.erreur));
        return;
      }
      window.mesures[programme.nom] = {
        total: performance.now() - debut,
        debut: performance.timeOrigin + debut,
        fin: message.data.fin,
      };
      resoudre(message.data);
    };
    travailleur.onerror = (erreur) => {
      erreur.preventDefault();
      travailleur.terminate();
      rejeter(new Error(erreur.message || MOTS[langue].arrete));
    };
    // A Blob is passed by reference: the picture's bytes are not copied here.
    travailleur.postMessage({ ballon, sortie: programme.sortie });
  });
}

// The console as a terminal shows it: standard output and standard error
// line by line in the order they came, then the exit status.
function afficher_console(programme, execution) {
  const console = document.getElementById(`console-${programme.nom}`);
  console.replaceChildren();
  for (const ligne of execution.lignes) {
    const span = document.createElement("span");
    span.className = ligne.flux;
    span.textContent = ligne.texte + "\n";
    console.append(span);
  }
  const statut = document.createElement("span");
  statut.className = "statut";
  statut.dataset.statut = String(execution.statut);
  statut.textContent = MOTS[langue].statut(execution.statut);
  console.append(statut);
  console.dataset.statut = String(execution.statut);
}

function en_cours(programme, oui) {
  document.querySelector(`#image-${programme.nom} progress`).hidden = !oui;
}

// Hides the pictures and empties the consoles.
function effacer(tour) {
  for (const id of ["image-ballon", ...programmes.map((programme) => `image-${programme.nom}`)]) montrer(id, null, tour, null);
  for (const programme of programmes) document.getElementById(`console-${programme.nom}`).replaceChildren();
}

async function traiter(fichier, tour) {
  const debut = performance.now();
  for (const url of adresses) URL.revokeObjectURL(url);
  adresses = [];
  resultats.dataset.etat = "lecture";
  resultats.setAttribute("aria-busy", "true");
  dire(etat, "lecture", fichier.name);
  const ballon = await ballon_de(fichier);
  if (tour !== tour_en_cours) return;
  dire(illisible, ballon.illisible === undefined ? null : "illisible", ballon.illisible);
  // A converted picture is bytes the page made: the programs read them as a
  // Blob, which is offered for download, so only once the browser holds it.
  const lu = ballon.refus === undefined ? await a_offrir(ballon.ballon) : null;
  if (tour !== tour_en_cours) return;
  if (lu === null) {
    dire(conversion, null);
    dire(rayures, null);
    effacer(tour);
    finir(...(ballon.refus ?? ["pas_de_place"]));
    return;
  }
  dire(conversion, ballon.note === null ? null : "convertie", ...(ballon.note ?? []));
  const raison = ballon.note === null ? await raison_des_rayures(ballon.ballon) : null;
  if (tour !== tour_en_cours) return;
  dire(rayures, raison === null ? null : "rayures", ...(raison ?? []));
  effacer(tour);
  montrer("image-ballon", ballon.ballon, tour, lu);
  dire(etat, "travail", fichier.name, lu.size);
  for (const programme of programmes) en_cours(programme, true);
  resultats.dataset.etat = "en-cours";
  const fins = programmes.map(async (programme) => {
    let execution;
    try {
      execution = await executer(programme, lu);
    } catch (erreur) {
      execution = { lignes: [{ flux: "erreurs", texte: erreur.message }], statut: "?", resultat: null };
    }
    if (tour !== tour_en_cours) return null;
    afficher_console(programme, execution);
    const blob = await a_offrir(execution.resultat);
    if (tour !== tour_en_cours) return null;
    montrer(`image-${programme.nom}`, execution.resultat, tour, blob);
    en_cours(programme, false);
    return { statut: execution.statut, perdue: execution.resultat !== null && blob === null ? programme.sortie : null };
  });
  const fait = await Promise.all(fins);
  if (tour !== tour_en_cours) return;
  window.mesures.page = performance.now() - debut;
  const reussis = fait.filter((f) => f.statut === 0).length;
  const perdues = fait.map((f) => f.perdue).filter((sortie) => sortie !== null);
  if (perdues.length > 0) finir("pas_gardees", perdues);
  else if (reussis === programmes.length && lu.size === 0) finir("vide");
  else if (reussis === programmes.length) finir("pretes");
  else finir("en_partie", reussis);
}

// Ends a run: the line `cle` of `valeurs` on the state line, the page no
// longer busy.
function finir(cle, ...valeurs) {
  dire(etat, cle, ...valeurs);
  for (const programme of programmes) en_cours(programme, false);
  resultats.setAttribute("aria-busy", "false");
  resultats.dataset.etat = "fini";
}

// ---- Picking or dropping -----------------------------------------------------

// A newer picture ends the runs of the earlier one. A file the browser
// cannot read (removed or changed since it was chosen, say) ends its own run
// with a line that says so, and never a later one's.
function choisir(fichier) {
  const tour = ++tour_en_cours;
  arreter_les_travailleurs();
  traiter(fichier, tour).catch((erreur) => {
    if (tour === tour_en_cours) finir("impossible", fichier.name, erreur.message);
  });
}

const champ = document.getElementById("fichier");
champ.addEventListener("change", () => {
  if (champ.files.length > 0) choisir(champ.files[0]);
  champ.value = "";
});

// A file dropped anywhere on the page is the page's: the browser never opens
// it in the page's place.
const depot = document.getElementById("depot");
document.addEventListener("dragover", (evenement) => {
  evenement.preventDefault();
  depot.classList.add("survol");
});
document.addEventListener("dragleave", (evenement) => {
  if (evenement.relatedTarget === null) depot.classList.remove("survol");
});
document.addEventListener("drop", (evenement) => {
  evenement.preventDefault();
  depot.classList.remove("survol");
  if (evenement.dataTransfer?.files.length > 0) choisir(evenement.dataTransfer.files[0]);
});

// The sample picture, the one every package carries, in one click.
document.getElementById("exemple").addEventListener("click", () => {
  const octets = new Uint8Array(EXEMPLE.length / 2);
  for (let i = 0; i < octets.length; ++i) octets[i] = parseInt(EXEMPLE.substr(2 * i, 2), 16);
  choisir(new File([octets], "ballon.BMP", { type: "image/bmp" }));
});

dire(etat, "aucune");
appliquer_la_langue();
