// The page's language: every text of the page in it, and every line the
// page has said, said again when it changes. The words themselves are
// mots.js's; this file chooses among them.
"use strict";

// The fixed texts' French, as index.html holds them, and their names for a
// screen reader; those that name the programs are made (mots.js). Noted
// once the programs' figures and consoles are made (vue.js).
const francais = {};
const noms_francais = {};
function noter_le_francais() {
  for (const element of document.querySelectorAll("[data-mot]")) francais[element.dataset.mot] ??= element.innerHTML;
  for (const element of document.querySelectorAll("[data-nom]:not([data-programme])"))
    noms_francais[element.dataset.nom] = element.getAttribute("aria-label");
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

// A fixed text in the page's language, by its element's data-mot.
function texte_fixe(mot) {
  const fait = MOTS[langue].sur_les_programmes[mot];
  if (fait !== undefined) return fait();
  return langue === "fr" ? francais[mot] : MOTS.en.page[mot];
}

// An element's name for a screen reader in the page's language: a link to
// a file (data-fichier) by the file's name; a program's element
// (data-programme) by the program's words.
function nom_pour_lecteur(element) {
  if (element.dataset.fichier !== undefined) return MOTS[langue].telecharger_fichier(element.dataset.fichier);
  const programme = programmes.find((p) => p.nom === element.dataset.programme);
  if (programme !== undefined) return MOTS[langue].noms_du_programme[element.dataset.nom](programme);
  return langue === "fr" ? noms_francais[element.dataset.nom] : MOTS.en.noms[element.dataset.nom];
}

const bouton_langue = document.getElementById("langue");

function appliquer_la_langue() {
  document.documentElement.lang = langue;
  for (const element of document.querySelectorAll("[data-mot]")) element.innerHTML = texte_fixe(element.dataset.mot);
  for (const element of document.querySelectorAll("[data-nom]")) element.setAttribute("aria-label", nom_pour_lecteur(element));
  for (const [element, [cle, valeurs]] of dits) element.textContent = MOTS[langue][cle](...valeurs);
  for (const statut of document.querySelectorAll(".console .statut")) statut.textContent = MOTS[langue].statut(statut.dataset.statut);
  for (const cadre of document.querySelectorAll(".cadre[data-apercu]")) cadre.dataset.apercuTexte = MOTS[langue].pas_d_apercu;
  bouton_langue.textContent = MOTS[langue].autre_langue;
  bouton_langue.lang = langue === "fr" ? "en" : "fr";
}

// The other language, kept where the browser lets a file page keep it.
function changer_de_langue() {
  langue = langue === "fr" ? "en" : "fr";
  try {
    localStorage.setItem("langue", langue);
  } catch {
    // kept for this visit only
  }
  appliquer_la_langue();
}
