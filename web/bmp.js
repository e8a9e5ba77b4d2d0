// BMP headers as they are, and a decoded picture made a 24-bit BMP: the
// page (images.js) and its conversion and preview workers
// (travailleurs/conversion.js, travailleurs/apercu.js, which the build joins
// this file to) run the same code.
"use strict";

// What the header `entete` (the file's first bytes, 54 of them or fewer)
// says of the pixels, or null where it is no BMP's or too short to say: the
// size of its second header, width, height (negative: rows top down), bits
// a pixel and compression. An OS/2 1.x header (12 bytes) holds 16-bit
// width and height and no compression; every later one (OS/2 2.x's 16 and
// 64 bytes, Windows' 40 and more) 32-bit ones, and a compression where it
// is long enough to hold one (BI_JPEG 4 and BI_PNG 5 hold a JPEG or a PNG:
// their bit count is 0).
function entete_bmp(entete) {
  if (entete.length < 26 || entete[0] !== 0x42 || entete[1] !== 0x4d) return null;
  const vue = new DataView(entete.buffer, entete.byteOffset, entete.length);
  const taille_entete = vue.getUint32(14, true);
  if (taille_entete === 12)
    return { taille_entete, largeur: vue.getUint16(18, true), hauteur: vue.getInt16(20, true), bits: vue.getUint16(24, true), compression: 0 };
  if (entete.length < 30 || taille_entete < 16) return null;
  const compression = taille_entete >= 20 && entete.length >= 34 ? vue.getUint32(30, true) : 0;
  return { taille_entete, largeur: vue.getInt32(18, true), hauteur: vue.getInt32(22, true), bits: vue.getUint16(28, true), compression };
}

// The size of a preview of a picture of `largeur` × `hauteur` pixels: no
// side over `cote_max`, its proportions kept, never less than a pixel.
function taille_d_apercu(largeur, hauteur, cote_max) {
  const echelle = Math.min(1, cote_max / largeur, cote_max / hauteur);
  return [Math.max(1, Math.round(largeur * echelle)), Math.max(1, Math.round(hauteur * echelle))];
}

// How many bytes the header `entete` (the file's first 54 bytes, or fewer)
// says its file holds: its size field, or, where more, where its pixels
// start and what they take: rows of its width and bits a pixel, each padded
// to 4 bytes, where they are not compressed (or only masked, BI_BITFIELDS
// 3); the size of the pixels it states where they are. Null where it is no
// BMP's header.
function octets_annonces(entete) {
  const lu = entete_bmp(entete);
  if (lu === null) return null;
  const vue = new DataView(entete.buffer, entete.byteOffset, entete.length);
  const pixels =
    lu.compression === 0 || lu.compression === 3
      ? Math.ceil((Math.abs(lu.largeur) * lu.bits) / 32) * 4 * Math.abs(lu.hauteur)
      : entete.length >= 38
      ? vue.getUint32(34, true)
      : 0;
  return Math.max(vue.getUint32(2, true), vue.getUint32(10, true) + pixels);
}

// A 24-bit BMP of the decoded picture `image`: its width cut to a multiple
// of 4 (at most 3 columns, and never below 1) so that rows need no padding,
// transparency on white, rows bottom up, bytes blue, green, red. Null when
// the browser could not draw it whole: a canvas beyond its limits draws
// nothing and reads back black, which must never pass for the picture.
// `blanche` says that every pixel came out white: a white or transparent
// picture, or a decoder that drew nothing, which the page then asks another
// decoder about. `toile_de` makes a canvas of a size: the page's, or a worker's
// OffscreenCanvas (this function is also the conversion worker's code).
function bmp_de(image, toile_de) {
  const largeur = image.width >= 4 ? image.width - (image.width % 4) : image.width;
  const hauteur = image.height;
  const toile = toile_de(largeur, hauteur);
  const contexte = toile.getContext("2d", { willReadFrequently: true });
  contexte.fillStyle = "#ffffff";
  contexte.fillRect(0, 0, largeur, hauteur);
  const coin = contexte.getImageData(largeur - 1, hauteur - 1, 1, 1).data;
  if (coin[0] !== 255 || coin[1] !== 255 || coin[2] !== 255 || coin[3] !== 255) return null;
  contexte.drawImage(image, 0, 0);
  const pixels = contexte.getImageData(0, 0, largeur, hauteur).data;
  const ligne = Math.ceil((largeur * 3) / 4) * 4;
  const taille = 54 + ligne * hauteur;
  const octets = new Uint8Array(taille);
  const vue = new DataView(octets.buffer);
  octets.set([0x42, 0x4d]);
  vue.setUint32(2, taille, true);
  vue.setUint32(10, 54, true);
  vue.setUint32(14, 40, true);
  vue.setInt32(18, largeur, true);
  vue.setInt32(22, hauteur, true);
  vue.setUint16(26, 1, true);
  vue.setUint16(28, 24, true);
  vue.setUint32(34, ligne * hauteur, true);
  vue.setInt32(38, 2835, true); // 72 dots an inch
  vue.setInt32(42, 2835, true);
  let blanche = true;
  for (let y = 0; y < hauteur; ++y) {
    const vers = 54 + (hauteur - 1 - y) * ligne;
    for (let x = 0; x < largeur; ++x) {
      const de = (y * largeur + x) * 4;
      octets[vers + x * 3] = pixels[de + 2];
      octets[vers + x * 3 + 1] = pixels[de + 1];
      octets[vers + x * 3 + 2] = pixels[de];
      blanche &&= pixels[de] === 255 && pixels[de + 1] === 255 && pixels[de + 2] === 255;
    }
  }
  return { octets, largeur, hauteur, retirees: image.width - largeur, blanche };
}
