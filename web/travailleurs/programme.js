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

// Anything that fails here (the picture unreadable, say) goes back to the
// page as a message, for the console to show, rather than as an error of
// the worker's own.
self.onmessage = async (message) => {
  try {
    const octets = message.data.octets ? [message.data.octets] : await lire(message.data.ballon);
    if (octets === null) {
      // The page reads it and sends its bytes instead.
      self.postMessage({ blob_illisible: true });
      return;
    }
    self.postMessage(await executer(octets, message.data.sortie));
  } catch (erreur) {
    self.postMessage({ echec: String(erreur?.message ?? erreur) });
  }
};

// The picture's bytes, read from its Blob here in four parts at once (the
// browser reads them in parallel: 64 MiB in about half the time of one
// read); null where a worker may not read a Blob of the page's (WebKit, for
// a page opened from file://).
async function lire(ballon) {
  const pas = Math.max(1, Math.ceil(ballon.size / 4));
  const debuts = [];
  for (let debut = 0; debut < ballon.size; debut += pas) debuts.push(debut);
  try {
    return await Promise.all(debuts.map(async (debut) => new Uint8Array(await ballon.slice(debut, debut + pas).arrayBuffer())));
  } catch {
    return null;
  }
}

// ballon.BMP in the module's file system, made of the parts `parties` (one,
// or none, as well as several), read in place by the file's own read, so
// that they are never put together in one more copy.
function poser_l_entree(FS, parties) {
  FS.writeFile("ballon.BMP", new Uint8Array(0));
  const noeud = FS.lookupPath("ballon.BMP").node;
  noeud.usedBytes = parties.reduce((somme, partie) => somme + partie.length, 0);
  noeud.stream_ops = {
    ...noeud.stream_ops,
    read(flux, memoire, position_en_memoire, longueur, position) {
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

async function executer(parties, sortie) {
  const programme = await pret;
  poser_l_entree(programme.FS, parties);
  sorties_en_blobs(programme.FS);
  const statut = programme.callMain([]);
  const resultat = sortie_de(programme.FS, sortie);
  // When the work ended, on a clock the page shares: the test of the page's
  // answers compares it with when the page answered a click.
  const fin = performance.timeOrigin + performance.now();
  return { lignes, statut, resultat, fin };
}
