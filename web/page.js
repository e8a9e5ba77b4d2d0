// The page: takes a picture, makes it ballon.BMP (a BMP as it is, any other
// picture the browser can decode converted to a clean 24-bit BMP), runs both
// programs on it, each in a worker of its own, and shows the three pictures
// and what each program printed.
"use strict";

const programmes = [
  { nom: "azurpass", sortie: "ballon_bleu.BMP", source: PROGRAMMES.azurpass },
  { nom: "ocrepass", sortie: "ballon_jaune.BMP", source: PROGRAMMES.ocrepass },
];

const resultats = document.getElementById("resultats");
const etat = document.getElementById("etat");
const conversion = document.getElementById("conversion");
const rayures = document.getElementById("rayures");
const illisible = document.getElementById("illisible");

// ---- The page's words ----------------------------------------------------------

// The fixed texts' French, as index.html holds them, and their names for a
// screen reader.
const francais = {};
const noms_francais = {};
for (const element of document.querySelectorAll("[data-mot]")) francais[element.dataset.mot] ??= element.innerHTML;
for (const element of document.querySelectorAll("[data-nom]"))
  noms_francais[element.dataset.nom] = element.getAttribute("aria-label");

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
  for (const element of document.querySelectorAll("[data-mot]"))
    element.innerHTML = langue === "fr" ? francais[element.dataset.mot] : MOTS.en.page[element.dataset.mot];
  for (const element of document.querySelectorAll("[data-nom]"))
    element.setAttribute("aria-label", langue === "fr" ? noms_francais[element.dataset.nom] : MOTS.en.noms[element.dataset.nom]);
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
// to both runs shown.
window.mesures = {};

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

// Draws a preview of the picture `blob` on `toile`. The browser decodes it
// away from the page's thread (createImageBitmap), cut down to a preview's
// size: a picture of 64 MiB shown as it is would hold the page for a second.
// Nothing is drawn if another picture has come since (`tour`) or if the
// browser cannot read this one.
async function dessiner_apercu(toile, blob, tour) {
  let image;
  try {
    const entete = new DataView(await blob.slice(0, 26).arrayBuffer());
    const largeur = entete.byteLength === 26 ? Math.abs(entete.getInt32(18, true)) : 0;
    image = await createImageBitmap(blob, largeur > LARGEUR_APERCU ? { resizeWidth: LARGEUR_APERCU, resizeQuality: "medium" } : {});
  } catch {
    if (tour === tour_en_cours) toile.parentElement.dataset.apercu = "impossible";
    return;
  }
  if (tour === tour_en_cours) {
    toile.width = image.width;
    toile.height = image.height;
    toile.getContext("2d").drawImage(image, 0, 0);
    toile.hidden = false;
  }
  image.close();
}

// Shows `octets` in the figure `id` and offers it for download; null hides both.
function montrer(id, octets, tour) {
  const figure = document.getElementById(id);
  const toile = figure.querySelector("canvas");
  const lien = figure.querySelector("a");
  toile.hidden = true;
  delete toile.parentElement.dataset.apercu;
  lien.hidden = octets === null;
  if (octets === null) {
    lien.removeAttribute("href");
    return;
  }
  const blob = octets instanceof Blob ? octets : new Blob([octets], { type: "image/bmp" });
  lien.href = adresse_de(blob);
  dessiner_apercu(toile, blob, tour);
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

// The conversion worker's code: bmp_de itself, on an OffscreenCanvas, and
// back to the page the BMP's bytes, without a copy.
const code_du_convertisseur = `"use strict";
${bmp_de.toString()}
self.onmessage = async (message) => {
  let image;
  try {
    image = await createImageBitmap(message.data);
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

// The same, in a worker of its own, so that the page's thread decodes and
// converts nothing at full size. Throws where the engine has no
// OffscreenCanvas, or where its worker could not decode the picture (or
// read its Blob): the page then converts it itself. A newer picture ends it.
function convertir_a_part(fichier) {
  if (typeof OffscreenCanvas === "undefined") return Promise.reject(new Error("no OffscreenCanvas"));
  return new Promise((resoudre, rejeter) => {
    const url = URL.createObjectURL(new Blob([code_du_convertisseur], { type: "text/javascript" }));
    const convertisseur = new Worker(url);
    URL.revokeObjectURL(url);
    const finir_la_conversion = () => {
      en_marche.delete(convertisseur);
      convertisseur.terminate();
    };
    en_marche.set(convertisseur, rejeter);
    convertisseur.onmessage = (message) => {
      finir_la_conversion();
      if (message.data.echec !== undefined) rejeter(new Error(message.data.echec));
      else resoudre(message.data.bmp);
    };
    convertisseur.onerror = (erreur) => {
      erreur.preventDefault();
      finir_la_conversion();
      rejeter(new Error(erreur.message));
    };
    convertisseur.postMessage(fichier);
  });
}

// The file the programs read, as a Blob, and what the page says of it: a
// BMP as it is; any other picture the browser can decode, converted; any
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
  return {
    ballon: new Blob([bmp.octets], { type: "image/bmp" }),
    note: [bmp.largeur, bmp.hauteur, bmp.retirees],
  };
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
  return travailleur;
}

// Each program's next worker, started ahead so that its module is ready when
// a picture comes; each run takes it and starts the one after.
const prets = new Map(programmes.map((programme) => [programme, travailleur_de(programme)]));

function prendre_travailleur(programme) {
  const travailleur = prets.get(programme);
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
        // This browser lets no worker read the page's Blob: the page reads
        // it and hands over its bytes, without a copy.
        ballon.arrayBuffer().then(
          (tampon) => travailleur.postMessage({ octets: new Uint8Array(tampon), sortie: programme.sortie }, [tampon]),
          rejeter,
        );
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

// Hides the three pictures and empties both consoles.
function effacer(tour) {
  for (const id of ["image-ballon", ...programmes.map((programme) => `image-${programme.nom}`)]) montrer(id, null, tour);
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
  if (ballon.refus !== undefined) {
    dire(conversion, null);
    dire(rayures, null);
    effacer(tour);
    finir(...ballon.refus);
    return;
  }
  dire(conversion, ballon.note === null ? null : "convertie", ...(ballon.note ?? []));
  const raison = ballon.note === null ? await raison_des_rayures(ballon.ballon) : null;
  if (tour !== tour_en_cours) return;
  dire(rayures, raison === null ? null : "rayures", ...(raison ?? []));
  effacer(tour);
  montrer("image-ballon", ballon.ballon, tour);
  dire(etat, "travail", fichier.name, ballon.ballon.size);
  for (const programme of programmes) en_cours(programme, true);
  resultats.dataset.etat = "en-cours";
  const fins = programmes.map(async (programme) => {
    let execution;
    try {
      execution = await executer(programme, ballon.ballon);
    } catch (erreur) {
      execution = { lignes: [{ flux: "erreurs", texte: erreur.message }], statut: "?", resultat: null };
    }
    if (tour !== tour_en_cours) return null;
    afficher_console(programme, execution);
    montrer(`image-${programme.nom}`, execution.resultat, tour);
    en_cours(programme, false);
    return execution.statut;
  });
  const statuts = await Promise.all(fins);
  if (tour !== tour_en_cours) return;
  window.mesures.page = performance.now() - debut;
  const reussis = statuts.filter((s) => s === 0).length;
  if (reussis === 2 && ballon.ballon.size === 0) finir("vide");
  else if (reussis === 2) finir("pretes");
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
