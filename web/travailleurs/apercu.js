// The preview worker (after bmp.js, which the build puts first): the
// picture it is sent (a Blob or bytes) read, cut
// down to the side it is given, and back to the page as a bitmap, without
// a copy. A Blob it could not make a preview of may be one it may not read
// (WebKit, for a page opened from file://): it asks for its bytes.
"use strict";

// A preview of the BMP of `taille` bytes that `lire` reads (its bytes from
// `debut` to `fin`, asked for in the file's order), no side over
// `cote_max` pixels, as an ImageData: each of its pixels the mean of the pixels
// it stands for, read a band of rows at a time, so that a picture read from
// its Blob is never held whole. Null for a BMP other than uncompressed 24-
// or 32-bit, or too short for its rows, which the browser's own decoder
// then reads. Read here, the pictures this page makes and gets back are
// never decoded on the page's thread (Firefox decodes a worker's Blob there).
async function apercu_bmp(lire, taille, cote_max) {
  const entete = await lire(0, 54);
  const lu = entete.length === 54 ? entete_bmp(entete) : null;
  if (lu === null) return null;
  const vue = new DataView(entete.buffer, entete.byteOffset, entete.length);
  const debut = vue.getUint32(10, true);
  const largeur = lu.largeur;
  const hauteur = Math.abs(lu.hauteur);
  const bits = lu.bits;
  const octets_par_pixel = bits / 8;
  if (lu.taille_entete < 40 || (bits !== 24 && bits !== 32) || lu.compression !== 0) return null;
  if (largeur <= 0 || hauteur === 0) return null;
  const ligne = Math.ceil((largeur * bits) / 32) * 4;
  if (debut + ligne * hauteur > taille) return null;
  const [l, h] = taille_d_apercu(largeur, hauteur, cote_max);
  const pixels = new Uint8ClampedArray(l * h * 4);
  const sommes = new Float64Array(l * 3);
  const comptes = new Float64Array(l);
  const colonne = new Uint32Array(largeur);
  for (let x = 0; x < largeur; ++x) colonne[x] = Math.floor((x * l) / largeur);
  // The preview's row j stands for the rows bornes[j] to bornes[j + 1] - 1
  // from the top.
  const bornes = [0];
  for (let j = 0; j < h; ++j) bornes.push(Math.min(hauteur, Math.max(bornes[j] + 1, Math.floor(((j + 1) * hauteur) / h))));
  const de_bas_en_haut = lu.hauteur > 0;
  // In the file's order: from the bottom row up where it is stored so.
  for (let k = 0; k < h; ++k) {
    const j = de_bas_en_haut ? h - 1 - k : k;
    sommes.fill(0);
    comptes.fill(0);
    const [haut, bas] = [bornes[j], bornes[j + 1]];
    // Its rows: one stretch of the file, from the file's row `premiere`.
    const premiere = de_bas_en_haut ? hauteur - bas : haut;
    const bande = await lire(debut + premiere * ligne, debut + (premiere + bas - haut) * ligne);
    for (let y = haut; y < bas; ++y) {
      let p = ((de_bas_en_haut ? hauteur - 1 - y : y) - premiere) * ligne;
      for (let x = 0; x < largeur; ++x, p += octets_par_pixel) {
        const i = colonne[x];
        sommes[i * 3] += bande[p + 2];
        sommes[i * 3 + 1] += bande[p + 1];
        sommes[i * 3 + 2] += bande[p];
        comptes[i] += 1;
      }
    }
    for (let i = 0; i < l; ++i) {
      const q = (j * l + i) * 4;
      pixels[q] = sommes[i * 3] / comptes[i];
      pixels[q + 1] = sommes[i * 3 + 1] / comptes[i];
      pixels[q + 2] = sommes[i * 3 + 2] / comptes[i];
      pixels[q + 3] = 255;
    }
  }
  return new ImageData(pixels, l, h);
}

// What a preview reads of a Blob at a time: a band of rows is far less, and
// each read costs the browser a round trip.
const FENETRE = 4 * 2 ** 20;

// A reader of the Blob `blob`'s bytes from `debut` to `fin`, asked for in
// order, as a preview's bands are. Through a byte stream into one buffer of
// FENETRE bytes (or a band's, if more), reused, where the engine gives Blobs
// one: each of FileReaderSync's reads leaves the browser's processes more
// memory, which they give back only when the worker ends (Chromium's peak
// for a 200 MiB picture came in the previews, after the run: 5.1-5.8 times
// the picture, 4.1 without that). Else FileReaderSync, a window at a time.
function lecteur_de(blob) {
  try {
    return lecteur_du_flux(blob.stream().getReader({ mode: "byob" }));
  } catch {
    return lecteur_par_fenetres(blob);
  }
}

function lecteur_du_flux(lecteur) {
  let tampon = new Uint8Array(FENETRE);
  let de = 0; // where in the Blob tampon starts
  let rempli = 0; // how much of tampon holds the Blob's bytes from there
  return async (debut, fin) => {
    if (debut < de) throw new RangeError("a preview's reads go forward");
    if (fin > de + rempli) {
      // What is kept: the bytes from `debut` on, moved to the start.
      const garde = Math.max(0, de + rempli - debut);
      if (fin - debut > tampon.length) {
        const plus_grand = new Uint8Array(fin - debut);
        plus_grand.set(tampon.subarray(rempli - garde, rempli));
        tampon = plus_grand;
      } else tampon.copyWithin(0, rempli - garde, rempli);
      de += rempli - garde;
      rempli = garde;
      while (de + rempli < fin) {
        // The read takes the buffer, and gives it back in `value`, the end too.
        const { value, done } = await lecteur.read(tampon.subarray(rempli));
        if (value) tampon = new Uint8Array(value.buffer);
        if (done) break;
        rempli += value.length;
        // Bytes before `debut` (a gap in the file) are let go as they come.
        const avant = Math.min(rempli, Math.max(0, debut - de));
        tampon.copyWithin(0, avant, rempli);
        rempli -= avant;
        de += avant;
      }
    }
    return tampon.subarray(debut - de, Math.min(fin, de + rempli) - de);
  };
}

// FileReaderSync's reader: a window of FENETRE bytes read at once, which
// the next bands are taken from.
function lecteur_par_fenetres(blob) {
  const lecteur = new FileReaderSync();
  let fenetre = new Uint8Array(0);
  let de = 0;
  return (debut, fin) => {
    if (debut < de || fin > de + fenetre.length) {
      de = debut;
      fenetre = new Uint8Array(lecteur.readAsArrayBuffer(blob.slice(de, Math.max(fin, debut + FENETRE))));
    }
    return fenetre.subarray(debut - de, fin - de);
  };
}

// The preview of `donnee` (a Blob, read here a window at a time, or bytes),
// cut down to no side over `cote_max` pixels, as an ImageBitmap.
async function apercu_de(donnee, cote_max) {
  const blob = donnee instanceof Blob;
  const octets = blob ? null : new Uint8Array(donnee.buffer, donnee.byteOffset, donnee.byteLength);
  const lire = blob ? lecteur_de(donnee) : (debut, fin) => octets.subarray(debut, fin);
  const lue = await apercu_bmp(lire, blob ? donnee.size : octets.length, cote_max);
  if (lue) return createImageBitmap(lue);
  const lu = entete_bmp(await lire(0, 54));
  const [largeur, hauteur] = lu === null ? [0, 0] : [Math.abs(lu.largeur), Math.abs(lu.hauteur)];
  const [l, h] = lu === null ? [0, 0] : taille_d_apercu(largeur, hauteur, cote_max);
  const reduite = l < largeur || h < hauteur ? { resizeWidth: l, resizeHeight: h, resizeQuality: "medium" } : {};
  return createImageBitmap(blob ? donnee : new Blob([octets]), reduite);
}

self.onmessage = async (message) => {
  const { donnee, cote_max } = message.data;
  try {
    const image = await apercu_de(donnee, cote_max);
    self.postMessage({ image }, [image]);
  } catch (erreur) {
    self.postMessage(donnee instanceof Blob ? { blob_illisible: true } : { echec: String(erreur) });
  }
};
