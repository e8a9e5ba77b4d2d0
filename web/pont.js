// The workers, behind one bridge: each made from text, each program's made
// ahead, and one message loop for all of them, which a run (course.js)
// ends as a whole when a newer picture comes.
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

// What the last run took, for the benchmark: per program, from the picture
// sent to its worker to its results back, when its work began and ended,
// on a clock the workers share, and whether its reads found the picture in
// place, read straight into its buffer (lu_sur_place in its worker); for
// the page, from the file chosen to every run shown.
window.mesures = { simd: SIMD };

// A worker made from text: a page opened from file:// may not load a worker's
// script from a file, but it may from a Blob.
function travailleur_de_texte(...textes) {
  const url = URL.createObjectURL(new Blob(textes, { type: "text/javascript" }));
  const travailleur = new Worker(url);
  URL.revokeObjectURL(url);
  return travailleur;
}

// A program's worker: its module's script, then the worker's own.
function travailleur_de(programme) {
  const travailleur = travailleur_de_texte(programme.source, "\n", TRAVAILLEURS.programme);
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
// a picture comes; each run takes it and starts the one after, once the
// run's pictures are sent: making a worker holds the page's thread a
// millisecond or two, which would keep the other programs waiting for theirs.
const prets = new Map(programmes.map((programme) => [programme, travailleur_de(programme)]));

function prendre_travailleur(programme) {
  let travailleur = prets.get(programme) ?? travailleur_de(programme);
  if (travailleur.hors_d_usage) {
    travailleur.terminate();
    travailleur = travailleur_de(programme);
  }
  prets.delete(programme);
  queueMicrotask(() => {
    if (!prets.has(programme)) prets.set(programme, travailleur_de(programme));
  });
  return travailleur;
}

// The one message loop: sends `message` (its `transferts` moved, not
// copied) to `travailleur` for the run `course`, and resolves to what it
// answers; rejects with what it says went wrong (`echec`), or when it stops.
// One that may not read the page's Blob `blob` (WebKit, for a page opened
// from file://) says so: the page reads it and sends, without a copy, the
// message `avec_les_octets` makes of its bytes instead. The worker is ended
// once it has answered (a Blob it made lives on in the page's hands), or
// when the run ends (rejected as replaced); what it answered is resolved
// through `apres` (by default as it is).
function par_le_pont(course, travailleur, message, transferts, blob, avec_les_octets, apres = (reponse) => reponse) {
  return new Promise((resoudre, rejeter) => {
    if (!course.active) {
      travailleur.terminate();
      rejeter(remplacee());
      return;
    }
    const finir_le_travail = () => {
      course.travailleurs.delete(travailleur);
      travailleur.terminate();
    };
    course.travailleurs.set(travailleur, rejeter);
    travailleur.onmessage = ({ data }) => {
      if (data.blob_illisible) {
        blob.arrayBuffer().then(
          (tampon) => travailleur.postMessage(avec_les_octets(new Uint8Array(tampon)), [tampon]),
          (erreur) => {
            finir_le_travail();
            rejeter(erreur);
          },
        );
        return;
      }
      finir_le_travail();
      if (data.echec !== undefined) rejeter(new Error(data.echec));
      else Promise.resolve(apres(data)).then(resoudre, rejeter);
    };
    travailleur.onerror = (erreur) => {
      erreur.preventDefault();
      finir_le_travail();
      rejeter(new Error(erreur.message || MOTS[langue].arrete));
    };
    travailleur.postMessage(message, transferts);
  });
}

// Runs the worker `nom` of TRAVAILLEURS once, for the run `course`, on
// `donnee` (a Blob; or bytes or a decoded picture, which it is handed
// without a copy), sent as the message `enveloppe` makes of it.
function a_part(course, nom, donnee, enveloppe = (d) => d) {
  const deplaces = donnee instanceof Blob ? [] : [donnee instanceof ImageBitmap ? donnee : donnee.buffer];
  return par_le_pont(course, travailleur_de_texte(TRAVAILLEURS[nom]), enveloppe(donnee), deplaces, donnee, enveloppe);
}

// Runs `programme` on the Blob `ballon` for the run `course`; resolves to
// what its worker sends back, with `blob`, what the page offers of its
// output (a_offrir), and notes how long it took. The worker, which made the
// output's Blob, ends as soon as the page holds it: its memory (the
// program's own) is then given back while the browser is still taking the
// Blob in, which is where a run's memory peaks (a 200 MiB picture's peak in
// Chromium 5.1-6.2 times the picture, against 7.2-7.8 with the workers kept
// until the Blobs were whole).
function executer(course, programme, ballon) {
  const debut = performance.now();
  const sortie = programme.sortie;
  // A Blob is passed by reference: the picture's bytes are not copied here.
  const avec_les_octets = (octets) => ({ octets, sortie });
  const tenu = async (reponse) => ({ ...reponse, blob: await a_offrir(reponse.resultat) });
  const fait = par_le_pont(course, prendre_travailleur(programme), { ballon, sortie }, [], ballon, avec_les_octets, tenu);
  return fait.then((reponse) => {
    window.mesures[programme.nom] = {
      total: performance.now() - debut,
      debut: performance.timeOrigin + debut,
      fin: reponse.fin,
      lu_sur_place: reponse.lu_sur_place,
    };
    return reponse;
  });
}
