// The view: each program's figure and console made from the page's models,
// the pictures shown with their previews and offered for download, and the
// consoles as a terminal shows them.
"use strict";

const resultats = document.getElementById("resultats");
const etat = document.getElementById("etat");
const conversion = document.getElementById("conversion");
const rayures = document.getElementById("rayures");
const illisible = document.getElementById("illisible");
const plusieurs = document.getElementById("plusieurs");
const avancement = document.getElementById("avancement");

// The run's progress bar at `fait` of its steps (ETAPES, course.js); null
// hides it.
function avancer(fait) {
  avancement.hidden = fait === null;
  avancement.max = ETAPES();
  avancement.value = fait ?? 0;
}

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
// The blob URLs the page's figures show, given back when another picture
// comes; a URL made for `blob` is kept in `gardees` (by default, those).
let adresses = [];

function adresse_de(blob, gardees = adresses) {
  const url = URL.createObjectURL(blob);
  gardees.push(url);
  return url;
}


function rendre_les_adresses() {
  for (const url of adresses) URL.revokeObjectURL(url);
  adresses = [];
}

// The widest and tallest a preview is drawn: more than its box shows of it.
const COTE_APERCU = 800;

// A preview of the picture `blob`, decoded by the page's <img> and drawn
// cut down to a preview's size, as a bitmap; for the run `course`.
async function apercu_de_la_page(course, blob) {
  const image = await course.suite(image_de_la_page(blob));
  const [largeur, hauteur] = taille_d_apercu(image.naturalWidth, image.naturalHeight, COTE_APERCU);
  return bitmap_dessine(image, largeur, hauteur);
}

// Draws a preview of the picture `source` (a Blob, or bytes the page hands
// over) on `toile`. A worker decodes it, cut down to a preview's size, and
// hands back the small picture, which the canvas takes as it is: a picture of
// 64 MiB decoded or drawn on the page's thread would hold it for a second in
// some engines. Where the worker cannot decode it (WebKit's cannot, in a page
// opened from file://, a BMP of another kind than those it reads itself),
// the page decodes its Blob `blob`, if there is one, on its own thread. Nothing
// is drawn if another picture has come since the run `course` began, or if
// the browser cannot read this one.
async function dessiner_apercu(course, toile, source, blob) {
  let image;
  try {
    ({ image } = await a_part(course, "apercu", source, (donnee) => ({ donnee, cote_max: COTE_APERCU })));
  } catch (erreur) {
    try {
      if (erreur.remplacee || blob === null || typeof OffscreenCanvas === "undefined") throw erreur;
      image = await apercu_de_la_page(course, blob);
    } catch (autre) {
      if (!autre.remplacee && course.active) {
        toile.parentElement.dataset.apercu = "impossible";
        toile.parentElement.dataset.apercuTexte = MOTS[langue].pas_d_apercu;
      }
      return;
    }
  }
  if (!course.active) {
    image.close();
    return;
  }
  // Its bitmap may be larger than its box: the box's rules (page.css) fit
  // it in, both ways, in its proportions.
  toile.width = image.width;
  toile.height = image.height;
  toile.getContext("bitmaprenderer").transferFromImageBitmap(image);
  toile.hidden = false;
}

// The name a file of a run is downloaded under: `sortie` (ballon.BMP, or a
// program's output) with the name of the picture given, `nom`, without its
// extension, in place of "ballon": vacances.png gives vacances.BMP, and
// vacances_X.BMP for a program's ballon_X.BMP; the sample, ballon.BMP, the
// programs' own names.
function nom_de_telechargement(nom, sortie) {
  const base = nom.replace(/(.)\.[^.]*$/, "$1");
  return sortie.startsWith("ballon") ? base + sortie.slice("ballon".length) : `${base}_${sortie}`;
}

// The link `lien` offers `blob` as the file `nom` (null: nothing), its URL
// kept in `gardees` (adresse_de), and a screen reader names it so.
function offrir(lien, blob, nom, gardees = adresses) {
  lien.hidden = blob === null;
  if (blob === null) {
    lien.removeAttribute("href");
    delete lien.dataset.fichier;
  } else {
    lien.href = adresse_de(blob, gardees);
    lien.download = nom;
    lien.dataset.fichier = nom;
  }
  lien.setAttribute("aria-label", nom_pour_lecteur(lien));
}

// Offers for download the Blob `blob` in the figure `id` as the file `nom`,
// for the run `course`, with its size from its first bytes `entete` (a null
// `blob` offers nothing), and
// returns what draws its preview of `octets` (a Blob, or bytes; null shows
// nothing), which resolves once it is drawn or cannot be.
function montrer(course, id, octets, blob, nom = null, entete = null) {
  const figure = document.getElementById(id);
  const toile = figure.querySelector("canvas");
  toile.hidden = true;
  delete toile.parentElement.dataset.apercu;
  delete toile.parentElement.dataset.apercuTexte;
  offrir(figure.querySelector("a"), blob, nom);
  dire_la_taille(figure.querySelector(".taille"), blob, entete);
  // A Blob holds a copy: the bytes themselves go to the preview's worker.
  return async () => {
    if (octets !== null) await dessiner_apercu(course, toile, octets, blob);
  };
}

// Says on `element` the size of the picture `blob`: its bytes, and its
// pixels where its header (its first bytes, `entete`) gives them; nothing
// for null.
function dire_la_taille(element, blob, entete) {
  const lu = blob === null ? null : entete_bmp(entete ?? new Uint8Array(0));
  if (blob === null) dire(element, null);
  else if (lu === null) dire(element, "taille", blob.size, null, null);
  else dire(element, "taille", blob.size, Math.abs(lu.largeur), Math.abs(lu.hauteur));
}

// What the page offers for download of `octets`: a file chosen as it is; of
// bytes it made or a Blob a worker made, a Blob once the browser holds it
// whole, or null if it could not store it (its cap on the memory of all
// Blobs, say): reading its last byte waits until it is whole, and fails if
// it never will be. Null for null.
async function a_offrir(octets) {
  if (octets === null || octets instanceof File) return octets;
  const blob = octets instanceof Blob ? octets : new Blob([octets], { type: "image/bmp" });
  try {
    await blob.slice(-1).arrayBuffer();
    return blob;
  } catch {
    return null;
  }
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
  // A Tab stop once it holds text, which may be wider than its box.
  console.tabIndex = 0;
}

function en_cours(programme, oui) {
  document.querySelector(`#image-${programme.nom} progress`).hidden = !oui;
}

// Hides the lines about a picture.
function taire_les_lignes() {
  for (const ligne of [conversion, rayures, illisible]) dire(ligne, null);
}

// Hides the pictures and empties the consoles.
function effacer() {
  for (const id of ["image-ballon", ...programmes.map((programme) => `image-${programme.nom}`)]) montrer(null, id, null, null);
  for (const programme of programmes) {
    const console = document.getElementById(`console-${programme.nom}`);
    console.replaceChildren();
    console.removeAttribute("tabindex");
    delete console.dataset.statut;
  }
}
