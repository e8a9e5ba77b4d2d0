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
    const entree = message.data.octets
      ? { parties: [message.data.octets], par_la_page: true }
      : await lire(message.data.ballon, await pret);
    if (entree === null) {
      // The page reads it and sends its bytes instead.
      self.postMessage({ blob_illisible: true });
      return;
    }
    self.postMessage(await executer(entree, message.data.sortie));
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

// The picture, read from its Blob: where the module's allocator gives a
// block of the picture's size, into that block
// (`{ bloc, taille }`), which the program's load step takes as its content
// buffer (the page's system layer, systeme_page.cpp), so that the picture
// is copied once, from the browser into the program's memory; otherwise as
// parts (`{ parties }`), as the program's allocator could then not have
// held it either: the program meets that itself, and says so in its own
// line. Null where a worker may not read a Blob of the page's (WebKit, for
// a page opened from file://). Through a byte stream's own reader where the
// engine gives Blobs one (in Firefox some 0.7 of the time of slices read
// at once), else in four slices read at once (the browser reads them in
// parallel).
async function lire(ballon, programme) {
  const bloc = ballon.size > 0 ? programme._malloc(ballon.size) : 0;
  // Where the bytes go: the block, whose view is made anew each time as the
  // module's memory may have grown since; or parts of their own, in order.
  const parties = [];
  const poser = bloc !== 0 ? (octets, ou) => programme.HEAPU8.set(octets, bloc + ou) : (octets, ou) => parties.push([ou, octets.slice()]);
  try {
    const lecteur = lecteur_d_octets(ballon);
    if (lecteur) await lire_par_le_flux(lecteur, ballon.size, poser);
    else await lire_par_tranches(ballon, poser);
  } catch {
    if (bloc !== 0) programme._free(bloc);
    return null;
  }
  if (bloc !== 0) return { bloc, taille: ballon.size };
  return { parties: parties.sort(([a], [b]) => a - b).map(([, octets]) => octets) };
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

async function lire_par_le_flux(lecteur, taille, poser) {
  let tampon = new ArrayBuffer(Math.max(1, Math.min(taille, TAMPON_DE_LECTURE)));
  let lus = 0;
  for (;;) {
    const { value, done } = await lecteur.read(new Uint8Array(tampon));
    if (done) break;
    // A file that changed since it was chosen reads as unreadable, as its slices do.
    if (lus + value.length > taille) throw new Error("the file grew");
    poser(value, lus);
    lus += value.length;
    tampon = value.buffer;
  }
  if (lus !== taille) throw new Error("the file shrank");
}

async function lire_par_tranches(ballon, poser) {
  const pas = Math.max(1, Math.ceil(ballon.size / 4));
  const debuts = [];
  for (let debut = 0; debut < ballon.size; debut += pas) debuts.push(debut);
  await Promise.all(
    debuts.map(async (debut) => poser(new Uint8Array(await ballon.slice(debut, debut + pas).arrayBuffer()), debut)),
  );
}

// ballon.BMP in the module's file system, made of `entree`: the block read
// into the module's memory, or parts (one, or none, as well as several),
// read by the file's own read, so that they are never put together in one
// more copy. A read into the block where the byte already is copies
// nothing: the program's buffer is the block. Once the program has read
// parts to their end, they are given back to the system there and then,
// where the engine can (ArrayBuffer's transfer), rather than at the garbage
// collector's next pass: the program's output is made next, and a run's
// memory peaks there; a read after that fails as a device's. `lu.sur_place`
// says whether the program's reads landed in the block (null where there
// was none): the page's test checks it.
function poser_l_entree(programme, entree, lu) {
  const FS = programme.FS;
  FS.writeFile("ballon.BMP", new Uint8Array(0));
  const noeud = FS.lookupPath("ballon.BMP").node;
  const { bloc, parties } = entree;
  const taille = bloc !== undefined ? entree.taille : parties.reduce((somme, partie) => somme + partie.length, 0);
  noeud.usedBytes = taille;
  lu.sur_place = entree.par_la_page ? null : false;
  let rendues = false;
  const EIO = 29; // in the module's numbering
  const lire_le_bloc = (memoire, position_en_memoire, longueur, position) => {
    const lus = Math.max(0, Math.min(longueur, taille - position));
    const ou = memoire.byteOffset + position_en_memoire;
    if (ou === bloc + position) lu.sur_place = true;
    else new Uint8Array(memoire.buffer).copyWithin(ou, bloc + position, bloc + position + lus);
    return lus;
  };
  const lire_les_parties = (memoire, position_en_memoire, longueur, position) => {
    if (rendues && position < taille) throw new FS.ErrnoError(EIO);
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
  };
  noeud.stream_ops = {
    ...noeud.stream_ops,
    read: (flux, ...lecture) => (bloc !== undefined ? lire_le_bloc : lire_les_parties)(...lecture),
  };
  if (bloc !== undefined) programme._donner_le_bloc_lu(bloc, taille);
}

// Every file the program makes from now on in the folder it runs in (its
// temporary, renamed to its output) keeps what is written to it as Blobs,
// each made straight from the program's memory: one copy, none in the file
// system, none on the page. The file's node carries its Blobs (`blobs`)
// through the rename, and a copy of its first 54 bytes (`entete`), what the
// page reads of its header. The program writes its output in order; a write
// anywhere else fails, as on a file one may only append to.
function sorties_en_blobs(FS) {
  const ESPIPE = 70; // in the module's numbering
  const ecrire = (flux, memoire, position_en_memoire, longueur, position) => {
    const noeud = flux.node;
    if (position !== noeud.usedBytes) throw new FS.ErrnoError(ESPIPE);
    if (longueur === 0) return 0;
    const ecrits = new Uint8Array(memoire.buffer, memoire.byteOffset + position_en_memoire, longueur);
    noeud.blobs.push(new Blob([ecrits]));
    if (noeud.entete.length < 54) {
      const entete = new Uint8Array(Math.min(54, noeud.entete.length + longueur));
      entete.set(noeud.entete);
      entete.set(ecrits.subarray(0, entete.length - noeud.entete.length), noeud.entete.length);
      noeud.entete = entete;
    }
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
        noeud.entete = new Uint8Array(0);
        noeud.stream_ops = { ...noeud.stream_ops, write: ecrire };
      }
      return noeud;
    },
  };
}

// The output `sortie` as one Blob of what was written to it, and its first
// bytes (`{ resultat, entete }`), or nulls if the program made none. One
// that exists but holds no Blobs was written past the hook: the module's
// file system changed, and the run says so rather than offer something else.
function sortie_de(FS, sortie) {
  if (!FS.analyzePath(sortie).exists) return { resultat: null, entete: null };
  const noeud = FS.lookupPath(sortie).node;
  if (noeud.blobs === undefined) throw new Error(`${sortie} was not written through the page's hook`);
  return { resultat: new Blob(noeud.blobs, { type: "image/bmp" }), entete: noeud.entete };
}

async function executer(entree, sortie) {
  const programme = await pret;
  const lu = {};
  poser_l_entree(programme, entree, lu);
  sorties_en_blobs(programme.FS);
  const statut = programme.callMain([]);
  const { resultat, entete } = sortie_de(programme.FS, sortie);
  // When the work ended, on a clock the page shares: the test of the page's
  // answers compares it with when the page answered a click.
  const fin = performance.timeOrigin + performance.now();
  return { lignes, statut, resultat, entete, fin, lu_sur_place: lu.sur_place };
}
