// A series: pictures chosen, dropped or pasted together go through one at a
// time, in order, each leaving its row of results (the line its run ended
// on, its files named after it, their sizes), until the last, or until the
// user stops them; then every file of theirs in one zip, made here by
// fflate (fflate.js, which the build takes from npm; its licence beside it).
// A new choice ends the series under way and forgets its rows.
"use strict";

const section_serie = document.getElementById("serie");
const rangees = document.getElementById("rangees");
const bouton_arreter = document.getElementById("arreter");
const bouton_zip = document.getElementById("tout");
const lien_zip = document.getElementById("zip");

const serie = {
  numero: 0, // the series under way; a newer choice or a stop moves it on
  total: 0, // how many pictures it was given
  rangees: [], // each picture's: its files, named, once its run has ended
  adresses: [], // the rows' blob URLs, given back with them
};

// Forgets the series' rows and zip, their links given back.
function oublier_la_serie() {
  for (const url of serie.adresses) URL.revokeObjectURL(url);
  serie.adresses = [];
  serie.rangees = [];
  rangees.replaceChildren();
  // Their lines are no longer the page's to say again in another language.
  for (const element of dits.keys()) if (!element.isConnected) dits.delete(element);
  offrir_le_zip(null);
  bouton_zip.hidden = true;
}

// Takes `fichiers` (an array of Files) as the pictures to run: one alone as
// any picture, several as a series.
async function choisir_les_fichiers(fichiers) {
  const numero = ++serie.numero;
  oublier_la_serie();
  section_serie.hidden = fichiers.length < 2;
  dire(plusieurs, null);
  if (fichiers.length < 2) {
    section_serie.dataset.etat = "vide";
    await choisir(fichiers[0]);
    return;
  }
  section_serie.dataset.etat = "en-cours";
  serie.total = fichiers.length;
  bouton_arreter.hidden = false;
  for (const [i, fichier] of fichiers.entries()) {
    dire(plusieurs, "serie_en_cours", i + 1, fichiers.length, fichier.name);
    const course = await choisir(fichier);
    if (serie.numero !== numero) return;
    ajouter_la_rangee(course);
  }
  finir_la_serie("serie_finie", fichiers.length);
}

// Stops the series under way: the picture running ends as a newer one
// would end it, and those after it are not run.
function arreter_la_serie() {
  ++serie.numero;
  course_en_cours?.arreter();
  rien_a_montrer("arretee");
  finir_la_serie("serie_arretee", serie.rangees.length, serie.total);
}

function finir_la_serie(cle, ...valeurs) {
  dire(plusieurs, cle, ...valeurs);
  bouton_arreter.hidden = true;
  bouton_zip.hidden = serie.rangees.every((rangee) => rangee.fichiers.length === 0);
  section_serie.dataset.etat = "fini";
}

// The row of the run `course`: its picture's name, the line its run ended
// on, and a link to each file it left.
function ajouter_la_rangee(course) {
  const nom = course.fichier.name;
  const fichiers = [];
  if (course.ballon !== null) fichiers.push({ nom: nom_de_telechargement(nom, "ballon.BMP"), blob: course.ballon });
  for (const programme of programmes) {
    const blob = course.sorties.get(programme) ?? null;
    if (blob !== null) fichiers.push({ nom: nom_de_telechargement(nom, programme.sortie), blob });
  }
  serie.rangees.push({ nom, fichiers });
  const rangee = document.createElement("li");
  const titre = document.createElement("strong");
  titre.textContent = nom;
  const ligne = document.createElement("span");
  ligne.className = "fin";
  if (course.fin !== null) dire(ligne, ...course.fin);
  const liens = document.createElement("span");
  liens.className = "fichiers";
  for (const fichier of fichiers) {
    const lien = document.createElement("a");
    lien.className = "fichier";
    offrir(lien, fichier.blob, fichier.nom, serie.adresses);
    lien.textContent = fichier.nom;
    const taille = document.createElement("span");
    taille.className = "taille";
    dire(taille, "taille", fichier.blob.size, null, null);
    liens.append(lien, " ", taille, " ");
  }
  rangee.append(titre, " ", ligne, " ", liens);
  rangees.append(rangee);
}

// Each file of the series' rows, under a name no other takes in the zip:
// a second picture of the same name gets " (2)" after it.
function entrees_du_zip() {
  const pris = new Set();
  const entrees = [];
  for (const rangee of serie.rangees) {
    for (const { nom, blob } of rangee.fichiers) {
      let unique = nom;
      for (let n = 2; pris.has(unique.toLowerCase()); ++n) unique = nom.replace(/(\.[^.]*)?$/, ` (${n})$1`);
      pris.add(unique.toLowerCase());
      entrees.push({ nom: unique, blob });
    }
  }
  return entrees;
}

// One zip of `entrees`, each stored as it is (a BMP of photos shrinks,
// but a zip's time is then the browser's to spend, not the user's), read a
// part at a time from its Blob: resolves to the zip's Blob.
async function zip_de(entrees) {
  const parties = [];
  let fin;
  const fini = new Promise((resoudre, rejeter) => {
    fin = { resoudre, rejeter };
  });
  const zip = new fflate.Zip((erreur, morceau, dernier) => {
    if (erreur) fin.rejeter(erreur);
    else {
      parties.push(morceau);
      if (dernier) fin.resoudre();
    }
  });
  for (const { nom, blob } of entrees) {
    const entree = new fflate.ZipPassThrough(nom);
    zip.add(entree);
    const lecteur = blob.stream().getReader();
    for (;;) {
      const { value, done } = await lecteur.read();
      if (done) break;
      entree.push(value);
    }
    entree.push(new Uint8Array(0), true);
  }
  zip.end();
  await fini;
  return new Blob(parties, { type: "application/zip" });
}

// The zip's link: offered once made, under a name made of the programs'.
function offrir_le_zip(blob) {
  if (lien_zip.href) URL.revokeObjectURL(lien_zip.href);
  if (blob === null) {
    lien_zip.removeAttribute("href");
    dire(lien_zip, null);
    return;
  }
  lien_zip.href = URL.createObjectURL(blob);
  lien_zip.download = `${programmes.map((programme) => programme.nom).join("-")}.zip`;
  dire(lien_zip, "zip_pret", lien_zip.download, blob.size);
}

// Makes the series' zip and downloads it; its link stays.
async function tout_telecharger() {
  const numero = serie.numero;
  bouton_zip.disabled = true;
  dire(plusieurs, "zip_en_cours");
  try {
    const blob = await zip_de(entrees_du_zip());
    if (serie.numero !== numero) return;
    offrir_le_zip(blob);
    dire(plusieurs, "zip_fait");
    lien_zip.click();
  } catch {
    if (serie.numero === numero) dire(plusieurs, "zip_impossible");
  } finally {
    bouton_zip.disabled = false;
  }
}
