// Runs one program, in a worker of its own, on the picture it is sent (a
// Blob, or its bytes where the worker may not read the Blob): ballon.BMP in
// the module's own file system, main() once, as the console program runs,
// then back to the page its console lines in order, its exit status and its
// output file as a Blob, if it wrote one. The module's script comes first in
// the same Blob, and defines creerProgramme. The module is made as
// soon as the worker starts, so that it is ready when a picture comes.
"use strict";

const lignes = [];
const pret = creerProgramme({
  print: (texte) => lignes.push({ flux: "sortie", texte }),
  printErr: (texte) => lignes.push({ flux: "erreurs", texte }),
});
// The module once it is made, for what is done while the picture is read.
let programme_pret = null;
pret.then((programme) => (programme_pret = programme));

// Anything that fails here (the picture unreadable, say) goes back to the
// page as a message, for the console to show, rather than as an error of
// the worker's own.
self.onmessage = async (message) => {
  try {
    const avance = memoire_d_avance(programme_pret, message.data.ballon?.size, Boolean(message.data.octets));
    const octets = message.data.octets ? [message.data.octets] : await lire(message.data.ballon, avance);
    avance.rendre();
    if (octets === null) {
      // The page reads it and sends its bytes instead.
      self.postMessage({ blob_illisible: true });
      return;
    }
    self.postMessage(await executer(octets, message.data.sortie, avance));
    // Its one run done: its memory given back at once, not when the page
    // gets to end it (a 64 MiB picture's run some 0.2 s shorter in Chromium).
    self.close();
  } catch (erreur) {
    self.postMessage({ echec: String(erreur?.message ?? erreur) });
  }
};

// What a stream reader fills at a time: one buffer, reused from read to read,
// so that reading the picture faults in no fresh memory but its one copy.
const TAMPON_DE_LECTURE = 4 * 2 ** 20;

// The memory the program's buffer for the picture will take, faulted in
// while the picture is read: the worker waits on the browser's reads
// there, and the program, which would fault it in on its own, then finds
// it ready (a 64 MiB picture's run some 0.9 of the time in Chromium). It
// is a block of the picture's size from the module's own allocator, each
// of its pages written once, as far as `toucher` is told, then given back
// (`rendre`) just before the program runs, whose first block of that size
// is then the same. Were it another, the run would only take as long as
// without it. The program's reads are shown it (`noter`); `servi` says
// whether one landed in it: null where the picture's bytes came with the
// message and there was nothing to wait on (the page's test checks it).
function memoire_d_avance(programme, taille, octets_donnes) {
  const sans = { toucher() {}, rendre() {}, noter() {}, servi: octets_donnes ? null : false };
  if (octets_donnes || !programme || !(taille > 0)) return sans;
  const debut = programme._malloc(taille);
  if (debut === 0) return sans;
  const PAGE = 4096;
  let touches = 0;
  return {
    toucher(jusqu_a) {
      const memoire = programme.HEAPU8;
      const fin = Math.min(taille, jusqu_a);
      for (; touches < fin; touches += PAGE) memoire[debut + touches] = 0;
    },
    rendre: () => programme._free(debut),
    noter(position_en_memoire) {
      if (position_en_memoire >= debut && position_en_memoire < debut + taille) this.servi = true;
    },
    servi: false,
  };
}

// The picture's bytes, read from its Blob, as parts; null where a worker may
// not read a Blob of the page's (WebKit, for a page opened from file://).
// Through a byte stream's own reader where the engine gives Blobs one (in
// Firefox some 0.7 of the time of slices read at once), else in four slices
// read at once (the browser reads them in parallel). `avance` is faulted in
// as the reads go (memoire_d_avance).
async function lire(ballon, avance) {
  try {
    const lecteur = lecteur_d_octets(ballon);
    return lecteur ? [await lire_par_le_flux(lecteur, ballon.size, avance)] : await lire_par_tranches(ballon, avance);
  } catch {
    return null;
  }
}

// A reader that fills buffers of one's own, or null where the engine's Blob
// streams are not byte streams.
function lecteur_d_octets(ballon) {
  try {
    return ballon.stream().getReader({ mode: "byob" });
  } catch {
    return null;
  }
}

async function lire_par_le_flux(lecteur, taille, avance) {
  const octets = new Uint8Array(taille);
  let tampon = new ArrayBuffer(Math.max(1, Math.min(taille, TAMPON_DE_LECTURE)));
  let lus = 0;
  for (;;) {
    const lecture = lecteur.read(new Uint8Array(tampon));
    // While the browser reads the next part: as much memory again.
    avance.toucher(lus + 2 * TAMPON_DE_LECTURE);
    const { value, done } = await lecture;
    if (done) break;
    // A file that changed since it was chosen reads as unreadable, as its slices do.
    if (lus + value.length > taille) throw new Error("the file grew");
    octets.set(value, lus);
    lus += value.length;
    tampon = value.buffer;
  }
  if (lus !== taille) throw new Error("the file shrank");
  return octets;
}

async function lire_par_tranches(ballon, avance) {
  const pas = Math.max(1, Math.ceil(ballon.size / 4));
  const debuts = [];
  for (let debut = 0; debut < ballon.size; debut += pas) debuts.push(debut);
  const tranches = Promise.all(debuts.map(async (debut) => new Uint8Array(await ballon.slice(debut, debut + pas).arrayBuffer())));
  avance.toucher(ballon.size);
  return tranches;
}

// ballon.BMP in the module's file system, made of the parts `parties` (one,
// or none, as well as several), read in place by the file's own read, so
// that they are never put together in one more copy. Once the program has
// read the file to its end, the parts are given back to the system there
// and then, where the engine can (ArrayBuffer's transfer), rather than at
// the garbage collector's next pass: the program's output is made next,
// and a run's memory peaks there. A read after that fails as a device's.
// Each read's place in memory is shown to `avance` (memoire_d_avance).
function poser_l_entree(FS, parties, avance) {
  FS.writeFile("ballon.BMP", new Uint8Array(0));
  const noeud = FS.lookupPath("ballon.BMP").node;
  const taille = parties.reduce((somme, partie) => somme + partie.length, 0);
  noeud.usedBytes = taille;
  let rendues = false;
  const EIO = 29; // in the module's numbering
  noeud.stream_ops = {
    ...noeud.stream_ops,
    read(flux, memoire, position_en_memoire, longueur, position) {
      if (rendues && position < taille) throw new FS.ErrnoError(EIO);
      avance.noter(position_en_memoire);
      const cible = new Uint8Array(memoire.buffer, memoire.byteOffset + position_en_memoire, longueur);
      let lus = 0;
      let debut = 0;
      for (const partie of parties) {
        const de = Math.max(0, position + lus - debut);
        if (lus < longueur && de < partie.length) {
          const morceau = partie.subarray(de, de + longueur - lus);
          cible.set(morceau, lus);
          lus += morceau.length;
        }
        debut += partie.length;
      }
      if (position + lus >= taille && !rendues && parties.every((partie) => partie.buffer.transfer)) {
        for (const partie of parties) partie.buffer.transfer(0);
        rendues = true;
      }
      return lus;
    },
  };
}

// Every file the program makes from now on in the folder it runs in (its
// temporary, renamed to its output) keeps what is written to it as Blobs,
// each made straight from the program's memory: one copy, none in the file
// system, none on the page. The file's node carries its Blobs (`blobs`)
// through the rename. The program writes its output in order; a write
// anywhere else fails, as on a file one may only append to.
function sorties_en_blobs(FS) {
  const ESPIPE = 70; // in the module's numbering
  const ecrire = (flux, memoire, position_en_memoire, longueur, position) => {
    const noeud = flux.node;
    if (position !== noeud.usedBytes) throw new FS.ErrnoError(ESPIPE);
    if (longueur === 0) return 0;
    noeud.blobs.push(new Blob([new Uint8Array(memoire.buffer, memoire.byteOffset + position_en_memoire, longueur)]));
    noeud.usedBytes += longueur;
    noeud.timestamp = Date.now();
    return longueur;
  };
  const dossier = FS.lookupPath(FS.cwd()).node;
  const creer = dossier.node_ops.mknod;
  dossier.node_ops = {
    ...dossier.node_ops,
    mknod(parent, nom, mode, peripherique) {
      const noeud = creer(parent, nom, mode, peripherique);
      if (FS.isFile(mode)) {
        noeud.blobs = [];
        noeud.stream_ops = { ...noeud.stream_ops, write: ecrire };
      }
      return noeud;
    },
  };
}

// The output `sortie` as one Blob of what was written to it, or null if the
// program made none. One that exists but holds no Blobs was written past the
// hook: the module's file system changed, and the run says so rather than
// offer something else.
function sortie_de(FS, sortie) {
  if (!FS.analyzePath(sortie).exists) return null;
  const noeud = FS.lookupPath(sortie).node;
  if (noeud.blobs === undefined) throw new Error(`${sortie} was not written through the page's hook`);
  return new Blob(noeud.blobs, { type: "image/bmp" });
}

async function executer(parties, sortie, avance) {
  const programme = await pret;
  poser_l_entree(programme.FS, parties, avance);
  sorties_en_blobs(programme.FS);
  const statut = programme.callMain([]);
  const resultat = sortie_de(programme.FS, sortie);
  // When the work ended, on a clock the page shares: the test of the page's
  // answers compares it with when the page answered a click.
  const fin = performance.timeOrigin + performance.now();
  return { lignes, statut, resultat, fin, memoire_d_avance: avance.servi };
}
