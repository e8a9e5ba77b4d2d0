// A picture of any kind, as ballon.BMP: a BMP as it is, any other picture
// the browser can decode converted to a clean 24-bit BMP (in the
// conversion worker, or here where it cannot), any other file as it is; and
// what the page can tell of a BMP's stripes before the programs run.
"use strict";

function commence_par_bm(octets) {
  return octets.length >= 2 && octets[0] === 0x42 && octets[1] === 0x4d;
}

// The most the page takes: a ballon.BMP of 256 MiB. Each program holds the
// picture and its output in its worker's memory, and the page the three
// pictures: some five times the picture in all, which a tab holds on most
// computers and phones.
const OCTETS_MAX = 256 * 2 ** 20;

function en_mio(octets) {
  return Math.ceil(octets / 2 ** 20);
}

// The page's refusal of a picture whose BMP would be `octets` long: of
// `dimensions` pixels, where it is no BMP already.
function trop_grande(octets, dimensions = null) {
  return ["trop_grande", en_mio(octets), en_mio(OCTETS_MAX), dimensions?.largeur ?? null, dimensions?.hauteur ?? null];
}

// The size of the BMP that bmp_de makes of a picture of `largeur` × `hauteur` pixels.
function taille_du_bmp(largeur, hauteur) {
  const gardee = largeur >= 4 ? largeur - (largeur % 4) : largeur;
  return 54 + Math.ceil((gardee * 3) / 4) * 4 * hauteur;
}

// The size of the picture `fichier`, as the browser reads it from its header
// without decoding its pixels; null when it cannot read it.
async function dimensions_de(fichier) {
  const url = URL.createObjectURL(fichier);
  try {
    const image = new Image();
    image.src = url;
    await new Promise((charge, echoue) => {
      image.onload = charge;
      image.onerror = echoue;
    });
    return { largeur: image.naturalWidth, hauteur: image.naturalHeight };
  } catch {
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

// The CRC-32 of `octets`, as PNG's chunks carry it.
function crc32(octets) {
  let crc = 0xffffffff;
  for (const octet of octets) {
    crc ^= octet;
    for (let i = 0; i < 8; ++i) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// The size the picture's own header gives, from its first bytes `octets`
// (PNG, GIF, WebP, JPEG), or null where they say none: for a picture the
// browser will not decode, which may be one too large for it (some stop at
// a side of 32767 pixels, or at a number of them), so that it is refused for
// its size, not taken for a damaged file.
function dimensions_de_l_entete(octets) {
  const texte = (de, n) => String.fromCharCode(...octets.subarray(de, de + n));
  const sur_deux = (p) => (octets[p] << 8) | octets[p + 1]; // big-endian, as PNG and JPEG
  const sur_trois = (p) => octets[p] | (octets[p + 1] << 8) | (octets[p + 2] << 16); // little-endian
  // A PNG's, where its header chunk's checksum holds: a damaged file's
  // header says nothing.
  if (octets.length >= 33 && texte(0, 8) === "\x89PNG\r\n\x1a\n" && texte(12, 4) === "IHDR") {
    const vue = new DataView(octets.buffer, octets.byteOffset, octets.length);
    if (crc32(octets.subarray(12, 29)) !== vue.getUint32(29)) return null;
    return { largeur: vue.getUint32(16), hauteur: vue.getUint32(20) };
  }
  if (octets.length >= 10 && /^GIF8[79]a$/.test(texte(0, 6))) return { largeur: sur_trois(6) & 0xffff, hauteur: sur_trois(8) & 0xffff };
  if (octets.length >= 30 && texte(0, 4) === "RIFF" && texte(8, 4) === "WEBP") {
    const morceau = texte(12, 4);
    if (morceau === "VP8X") return { largeur: 1 + sur_trois(24), hauteur: 1 + sur_trois(27) };
    if (morceau === "VP8L" && octets[20] === 0x2f) {
      const bits = sur_trois(21) | (octets[24] << 24);
      return { largeur: 1 + (bits & 0x3fff), hauteur: 1 + ((bits >>> 14) & 0x3fff) };
    }
    if (morceau === "VP8 ") return { largeur: sur_trois(26) & 0x3fff, hauteur: sur_trois(28) & 0x3fff };
    return null;
  }
  if (octets.length < 4 || octets[0] !== 0xff || octets[1] !== 0xd8) return null;
  // A JPEG's segments, each a marker and its length, up to its frame's
  // header (SOF0 to SOF15, but for DHT, JPG and DAC): its height, its width.
  for (let p = 2; p + 9 <= octets.length; ) {
    if (octets[p] !== 0xff) return null;
    const marqueur = octets[p + 1];
    if (marqueur === 0xff) ++p;
    else if (marqueur >= 0xc0 && marqueur <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marqueur))
      return { largeur: sur_deux(p + 7), hauteur: sur_deux(p + 5) };
    else p += 2 + sur_deux(p + 2);
  }
  return null;
}

// What a file the browser cannot read seems to be, from its first bytes: a
// key of the page's words' genres.
function ce_qu_il_semble_etre(octets) {
  const texte = String.fromCharCode(...octets);
  if (texte.startsWith("II*\0") || texte.startsWith("MM\0*")) return "tiff";
  if (/^....ftyp(heic|heix|mif1|msf1)/s.test(texte)) return "heic";
  if (/^....ftypavif/s.test(texte)) return "avif";
  if (texte.startsWith("%PDF")) return "pdf";
  if (/<svg|<\?xml/.test(texte)) return "svg";
  if (/^\xFF\xD8/.test(texte)) return "jpeg";
  if (texte.startsWith("\x89PNG")) return "png";
  if (octets.length > 0 && octets.every((o) => o === 9 || o === 10 || o === 13 || (o >= 32 && o < 127))) return "texte";
  return "inconnu";
}

// A length an SVG's root gives in pixels (a plain number, or one in px), or
// null for none, or one in another unit or in percent, which draws at no
// size of its own.
function en_pixels(longueur) {
  return /^\s*\d+(\.\d+)?(px)?\s*$/.test(longueur ?? "") ? parseFloat(longueur) : null;
}

// An SVG whose root does not say both its width and its height has no size
// of its own: each engine draws it at one of its own, or not at all. Such a
// file (`genre`, what its first bytes seem to be, is "svg") gets a size
// stated here: from its viewBox, one pixel a unit (the length it gives kept,
// the other in the viewBox's proportion), or, without one, CSS's default of
// 300 × 150 pixels for what it lacks. Returns the file to decode (`fichier`
// itself, or the SVG with that size written on its root) and what its size
// came from: null (it gave one, or it is no SVG), "viewbox" or "defaut".
async function svg_a_sa_taille(fichier, genre) {
  const tel_quel = { image: fichier, taille: null };
  if (genre !== "svg") return tel_quel;
  const dessin = new DOMParser().parseFromString(await fichier.text(), "image/svg+xml");
  const racine = dessin.documentElement;
  if (racine.namespaceURI !== "http://www.w3.org/2000/svg" || racine.localName !== "svg") return tel_quel;
  let largeur = en_pixels(racine.getAttribute("width"));
  let hauteur = en_pixels(racine.getAttribute("height"));
  if (largeur !== null && hauteur !== null) return tel_quel;
  const boite = (racine.getAttribute("viewBox") ?? "").trim().split(/[\s,]+/).map(Number);
  const [, , l, h] = boite;
  let taille = "defaut";
  if (boite.length === 4 && l > 0 && h > 0) {
    taille = "viewbox";
    if (largeur === null && hauteur === null) [largeur, hauteur] = [l, h];
    else if (largeur === null) largeur = (hauteur * l) / h;
    else hauteur = (largeur * h) / l;
  }
  racine.setAttribute("width", String(Math.max(1, Math.round(largeur ?? 300))));
  racine.setAttribute("height", String(Math.max(1, Math.round(hauteur ?? 150))));
  return { image: new Blob([new XMLSerializer().serializeToString(dessin)], { type: "image/svg+xml" }), taille };
}

// The picture `fichier` decoded on the page by an <img>, the decoder of
// what the page shows. Not createImageBitmap: WebKit's gives a blank bitmap
// of a picture the tab has decoded before, and one made on the page and
// sent to a worker before its pixels were drawn arrives there blank (the
// same picture given twice in a tab came out white). Rejects where the
// browser cannot decode it.
async function image_de_la_page(fichier) {
  const image = new Image();
  const url = URL.createObjectURL(fichier);
  try {
    image.src = url;
    await new Promise((charge, echoue) => {
      image.onload = charge;
      image.onerror = () => echoue(new Error("undecodable"));
    });
  } finally {
    URL.revokeObjectURL(url);
  }
  return image;
}

// The decoded picture `image` drawn on a canvas of the page's, at
// `largeur` × `hauteur` pixels (its own size by default), as a bitmap whose
// pixels are there, for a worker or a preview. A canvas asked to be read
// often stays in the processor's memory: WebKit kept others away from it,
// and their bitmaps reached a worker blank.
function bitmap_dessine(image, largeur = image.naturalWidth, hauteur = image.naturalHeight) {
  const toile = new OffscreenCanvas(largeur, hauteur);
  toile.getContext("2d", { willReadFrequently: true }).drawImage(image, 0, 0, largeur, hauteur);
  return toile.transferToImageBitmap();
}

// The picture `fichier` decoded and made a BMP on the page's own thread, as
// bmp_de makes it; null when it cannot be drawn whole. Throws when the
// browser cannot decode it, and, once it is decoded, when a newer picture
// has ended the run `course`: nothing is drawn for it.
async function convertir_ici(course, fichier) {
  const image = await course.suite(image_de_la_page(fichier));
  try {
    return bmp_de(image, (largeur, hauteur) => Object.assign(document.createElement("canvas"), { width: largeur, height: hauteur }));
  } catch {
    return null; // a canvas the browser refuses outright
  }
}

// The picture converted in a worker of its own, so that the page's thread
// decodes and converts nothing at full size. Where that worker cannot
// decode it (WebKit's cannot read a Blob of a file:// page's, not even one
// of its own, for createImageBitmap), or made all of it white, the page
// decodes it with an <img> and draws it, and the worker converts what was
// drawn. Throws where the engine has no OffscreenCanvas,
// or where neither could decode the picture: the page then tries to convert
// it itself. For the run `course`.
async function convertir_a_part(course, fichier) {
  if (typeof OffscreenCanvas === "undefined") throw new Error("no OffscreenCanvas");
  try {
    const { bmp } = await a_part(course, "conversion", fichier);
    // All white: the page's own decoder tells a white picture from one the
    // worker's drew nothing of.
    if (bmp === null || !bmp.blanche) return bmp;
  } catch (erreur) {
    if (erreur.remplacee) throw erreur;
  }
  const image = await course.suite(image_de_la_page(fichier));
  return (await a_part(course, "conversion", bitmap_dessine(image))).bmp;
}

// The file the programs read, as a Blob (or, converted, its bytes), and what
// the page says of it: a BMP as it is; any other picture the browser can
// decode, converted; any other file as it is, for the programs to judge,
// saying that the browser cannot read it. `note`: the converted picture's
// size, the columns cut and, for an SVG that gave no size, where its size
// came from; `entete`: its first bytes (54 at most); `illisible`: what the
// file seems to be; `refus`: the page's own line, as its words and values,
// when it takes no such picture (beyond its size, or beyond what the browser
// can draw). For the run `course`; `annoncer_la_conversion` is called as a
// conversion begins.
async function ballon_de(course, fichier, annoncer_la_conversion) {
  // A folder chosen in WebKit's file chooser is a File of no bytes, whose
  // slices read as empty but which cannot be read whole (NotFoundError):
  // read whole, an empty file tells itself from it.
  if (fichier.size === 0) await fichier.arrayBuffer();
  // Its first bytes, read once: what it is, and, as it is, the header the
  // programs will read (`entete`).
  const debut = new Uint8Array(await fichier.slice(0, 54).arrayBuffer());
  if (commence_par_bm(debut)) {
    // The programs take the size field's worth of memory, whatever the file holds.
    const champ_de_taille = debut.length >= 6 ? new DataView(debut.buffer).getUint32(2, true) : 0;
    if (fichier.size > OCTETS_MAX) return { refus: trop_grande(fichier.size) };
    // A header that claims more than the file holds is named for what it is.
    if (champ_de_taille > OCTETS_MAX) return { refus: ["entete_trop_grand", en_mio(champ_de_taille), fichier.size, en_mio(OCTETS_MAX)] };
    return { ballon: fichier, entete: debut, note: null };
  }
  const genre = ce_qu_il_semble_etre(debut.subarray(0, 16));
  const tel_quel = { ballon: fichier, entete: debut, note: null, illisible: genre };
  const { image, taille: taille_svg } = await course.suite(svg_a_sa_taille(fichier, genre));
  // A JPEG's frame header may come after 64 KiB of metadata, or more.
  const dimensions =
    (await dimensions_de(image)) ?? dimensions_de_l_entete(new Uint8Array(await fichier.slice(0, 2 ** 20).arrayBuffer()));
  if (dimensions === null) return tel_quel;
  const taille = taille_du_bmp(dimensions.largeur, dimensions.hauteur);
  if (taille > OCTETS_MAX) return { refus: trop_grande(taille, dimensions) };
  annoncer_la_conversion();
  let bmp;
  try {
    bmp = await convertir_a_part(course, image);
  } catch (erreur) {
    if (erreur.remplacee) throw erreur; // a newer picture: nothing more for this one
    try {
      bmp = await convertir_ici(course, image);
    } catch (erreur) {
      if (erreur.remplacee) throw erreur;
      return tel_quel;
    }
  }
  if (bmp === null) return { refus: ["pas_dessinee", dimensions.largeur, dimensions.hauteur] };
  return { ballon: bmp.octets, entete: bmp.octets.slice(0, 54), note: [bmp.largeur, bmp.hauteur, bmp.retirees, taille_svg] };
}

// Why the programs will stripe the BMP whose first bytes are `entete`, which they read as it is:
// their groups of three bytes are pixels only for 24-bit pixels in rows that
// need no padding. Its bits a pixel, width and padding a row, and the kind of
// picture its pixels are compressed as (or null), or null when they will
// not stripe it, or when its header says too little to tell.
function raison_des_rayures(entete) {
  const lu = entete_bmp(entete);
  if (lu === null) return null;
  const largeur = Math.abs(lu.largeur);
  const bourrage = (4 - ((largeur * 3) % 4)) % 4;
  // Its pixels run-length encoded (RLE8, RLE4), or a JPEG or a PNG: what
  // the programs change is the compressed stream.
  const comprimee = { 1: "RLE", 2: "RLE", 4: "JPEG", 5: "PNG" }[lu.compression] ?? null;
  return lu.bits === 24 && bourrage === 0 && comprimee === null ? null : [lu.bits, largeur, bourrage, comprimee];
}
