// A picture's run, from the file chosen to every program's results shown:
// ballon.BMP made of it, the lines about it, the programs run on it, the
// pictures offered. A newer picture ends the run as a whole: its workers
// are ended, and what it awaits goes no further (`suite`).
"use strict";

// What a run that a newer picture ended rejects with.
function remplacee() {
  return Object.assign(new Error(MOTS[langue].remplacee), { remplacee: true });
}

// The run whose results the page shows.
let course_en_cours = null;

// Ends the run under way, if any, and starts another.
function nouvelle_course() {
  course_en_cours?.arreter();
  const course = {
    active: true,
    travailleurs: new Map(), // each worker of the run, with what rejects its promise
    // What it leaves, for its row in a series (serie.js): the file, the
    // ballon.BMP made of it, each program's output, the line it ended on.
    fichier: null,
    ballon: null,
    sorties: new Map(),
    fin: null,
    // Resolves as `promesse` does while this run is the page's; rejects as
    // replaced once a newer picture has come.
    suite: async (promesse) => {
      const valeur = await promesse;
      if (!course.active) throw remplacee();
      return valeur;
    },
    arreter: () => {
      course.active = false;
      for (const [travailleur, rejeter] of course.travailleurs) {
        travailleur.terminate();
        rejeter(remplacee());
      }
      course.travailleurs.clear();
    },
  };
  course_en_cours = course;
  return course;
}

// The steps a run shows on its progress bar: the picture read, made a BMP,
// each program's run, the previews.
const ETAPES = () => 3 + programmes.length;

async function traiter(course, fichier) {
  const debut = performance.now();
  course.fichier = fichier;
  // The earlier picture's results go at once, their links given back: none
  // of them stays on show, dead, while this one is read.
  rendre_les_adresses();
  taire_les_lignes();
  effacer();
  resultats.dataset.etat = "lecture";
  resultats.setAttribute("aria-busy", "true");
  avancer(0);
  dire(etat, "lecture", fichier.name);
  const ballon = await course.suite(
    ballon_de(course, fichier, () => {
      if (!course.active) return; // ended meanwhile: its line is no longer the page's
      avancer(1);
      dire(etat, "conversion_en_cours", fichier.name);
    }),
  );
  dire(illisible, ballon.illisible === undefined ? null : "illisible", ballon.illisible);
  // A converted picture is bytes the page made: the programs read them as a
  // Blob, which is offered for download, so only once the browser holds it.
  const lu = ballon.refus === undefined ? await course.suite(a_offrir(ballon.ballon)) : null;
  if (lu === null) {
    taire_les_lignes();
    finir(...(ballon.refus ?? ["pas_de_place"]));
    return;
  }
  course.ballon = lu;
  // The programs first, each picture sent to its worker at once: what the
  // page says meanwhile is said before any of them can answer.
  const apercus = [];
  let finis = 0;
  const fins = programmes.map(async (programme) => {
    const execution = await course.suite(
      executer(course, programme, lu).catch((erreur) => {
        if (erreur.remplacee) throw erreur;
        return { lignes: [{ flux: "erreurs", texte: erreur.message }], statut: "?", resultat: null, blob: null };
      }),
    );
    afficher_console(programme, execution);
    course.sorties.set(programme, execution.blob);
    const nom = nom_de_telechargement(fichier.name, programme.sortie);
    apercus.push(montrer(course, `image-${programme.nom}`, execution.resultat, execution.blob, nom, execution.entete));
    en_cours(programme, false);
    avancer(2 + ++finis);
    dire(etat, "travail", fichier.name, lu.size, finis);
    return {
      statut: execution.statut,
      perdue: execution.resultat !== null && execution.blob === null ? programme.sortie : null,
      ...bilan_de(programme, execution),
    };
  });
  dire(conversion, ballon.note === null ? null : "convertie", ...(ballon.note ?? []));
  // A picture converted here stripes only under 4 pixels wide, where its rows keep their padding.
  const raison = raison_des_rayures(ballon.entete);
  dire(rayures, raison === null ? null : "rayures", ...(raison ?? []), ballon.note !== null);
  apercus.unshift(montrer(course, "image-ballon", ballon.ballon, lu, nom_de_telechargement(fichier.name, "ballon.BMP"), ballon.entete));
  avancer(2);
  dire(etat, "travail", fichier.name, lu.size, finis);
  for (const programme of programmes) en_cours(programme, true);
  resultats.dataset.etat = "en-cours";
  const fait = await course.suite(Promise.all(fins));
  window.mesures.page = performance.now() - debut;
  // The previews once every output is held: drawn meanwhile, they would
  // take the memory and the time of the programs' runs.
  dire(etat, "apercus", fichier.name);
  await course.suite(Promise.all(apercus.map((dessiner) => dessiner())));
  const reussis = fait.filter((f) => f.statut === 0).length;
  const perdues = fait.map((f) => f.perdue).filter((sortie) => sortie !== null);
  const coupees = fait.map((f) => f.coupee).filter((coupee) => coupee !== null);
  const avertissements = fait.flatMap((f) => f.avertissements);
  if (perdues.length > 0) finir("pas_gardees", perdues);
  else if (reussis === programmes.length && lu.size === 0) finir("vide", avertissements);
  else if (reussis === programmes.length && coupees.length > 0) finir("coupees", coupees, avertissements);
  else if (reussis === programmes.length && avertissements.length > 0) finir("pretes_mais", avertissements);
  else if (reussis === programmes.length) finir("pretes");
  else finir("en_partie", reussis);
}

// What a program's run leaves to say once every run is done: the lines it
// wrote on standard error though it succeeded (its warnings), and, where
// its output is not a whole picture (fewer bytes than its header says, or
// too few for a header), its name, size and what its header says (null:
// no header). Its header is the copy its worker sent (`entete`), so that
// the run waits on no read of the Blob.
function bilan_de(programme, execution) {
  if (execution.statut !== 0) return { avertissements: [], coupee: null };
  const avertissements = execution.lignes.filter((ligne) => ligne.flux === "erreurs").map((ligne) => ligne.texte);
  if (execution.blob === null) return { avertissements, coupee: null };
  const annonces = octets_annonces(execution.entete);
  const entiere = annonces !== null && execution.blob.size >= annonces;
  return { avertissements, coupee: entiere ? null : [programme.sortie, execution.blob.size, annonces] };
}

// Ends a run: the line `cle` of `valeurs` on the state line, the page no
// longer busy.
function finir(cle, ...valeurs) {
  dire(etat, cle, ...valeurs);
  course_en_cours.fin = [cle, ...valeurs];
  avancer(null);
  for (const programme of programmes) en_cours(programme, false);
  resultats.setAttribute("aria-busy", "false");
  resultats.dataset.etat = "fini";
}

// Ends a run that has nothing to show: the earlier picture's results and
// lines go, and the state line says why (`cle` of `valeurs`).
function rien_a_montrer(cle, ...valeurs) {
  rendre_les_adresses();
  taire_les_lignes();
  effacer();
  finir(cle, ...valeurs);
}

// A newer picture ends the run of the earlier one. A file the browser
// cannot read (a folder, or a file removed or changed since it was chosen)
// ends its own run with a line that says so, and never a later one's.
// Resolves to the run once it has ended, whatever its end.
async function choisir(fichier) {
  const course = nouvelle_course();
  await traiter(course, fichier).catch((erreur) => {
    if (!erreur.remplacee && course.active) rien_a_montrer("impossible", fichier.name);
  });
  return course;
}

// A folder dropped: nothing of it is read.
function refuser_un_dossier(nom) {
  nouvelle_course();
  rien_a_montrer("dossier", nom);
}
