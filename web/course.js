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

async function traiter(course, fichier) {
  const debut = performance.now();
  rendre_les_adresses();
  resultats.dataset.etat = "lecture";
  resultats.setAttribute("aria-busy", "true");
  dire(etat, "lecture", fichier.name);
  const ballon = await course.suite(ballon_de(course, fichier));
  dire(illisible, ballon.illisible === undefined ? null : "illisible", ballon.illisible);
  // A converted picture is bytes the page made: the programs read them as a
  // Blob, which is offered for download, so only once the browser holds it.
  const lu = ballon.refus === undefined ? await course.suite(a_offrir(ballon.ballon)) : null;
  if (lu === null) {
    taire_les_lignes();
    effacer();
    finir(...(ballon.refus ?? ["pas_de_place"]));
    return;
  }
  dire(conversion, ballon.note === null ? null : "convertie", ...(ballon.note ?? []));
  // A picture converted here stripes only under 4 pixels wide, where its rows keep their padding.
  const raison = await course.suite(raison_des_rayures(lu));
  dire(rayures, raison === null ? null : "rayures", ...(raison ?? []), ballon.note !== null);
  effacer();
  const apercus = [montrer(course, "image-ballon", ballon.ballon, lu)];
  dire(etat, "travail", fichier.name, lu.size);
  for (const programme of programmes) en_cours(programme, true);
  resultats.dataset.etat = "en-cours";
  const fins = programmes.map(async (programme) => {
    const execution = await course.suite(
      executer(course, programme, lu).catch((erreur) => {
        if (erreur.remplacee) throw erreur;
        return { lignes: [{ flux: "erreurs", texte: erreur.message }], statut: "?", resultat: null, blob: null };
      }),
    );
    afficher_console(programme, execution);
    apercus.push(montrer(course, `image-${programme.nom}`, execution.resultat, execution.blob));
    en_cours(programme, false);
    return { statut: execution.statut, perdue: execution.resultat !== null && execution.blob === null ? programme.sortie : null };
  });
  const fait = await course.suite(Promise.all(fins));
  window.mesures.page = performance.now() - debut;
  // The previews once every output is held: drawn meanwhile, they would
  // take the memory and the time of the programs' runs.
  for (const dessiner of apercus) dessiner();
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
// `deposes`: how many files came with it, of which only this one is taken.
function choisir(fichier, deposes = 1) {
  const course = nouvelle_course();
  dire(plusieurs, deposes > 1 ? "plusieurs" : null, deposes, fichier.name);
  traiter(course, fichier).catch((erreur) => {
    if (!erreur.remplacee && course.active) rien_a_montrer("impossible", fichier.name);
  });
}

// A folder dropped: nothing of it is read.
function refuser_un_dossier(nom) {
  nouvelle_course();
  dire(plusieurs, null);
  rien_a_montrer("dossier", nom);
}
