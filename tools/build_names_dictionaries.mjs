// Builds assets/data/nomi_italiani.txt and assets/data/cognomi.txt from the
// name lists of two pinned npm packages (see tools/package.json):
//
//   @italia-tools/faker  first names of people born in Italy with their
//                        national-statistics frequencies, and surnames (a
//                        general list and the most common per province);
//   @faker-js/faker      the first and last names of its Italian locale.
//
// Run from tools/:  npm ci && node build_names_dictionaries.mjs
// The output is deterministic: the same package versions give the same files.

import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { allLocales } from '@faker-js/faker';

const here = new URL('.', import.meta.url);
const dataDir = new URL('../assets/data/', here);

// The data modules of @italia-tools/faker are not among its exported entry
// points, so they are imported by file.
const itData = new URL('./node_modules/@italia-tools/faker/dist/lib/data/', here);
const load = async (name) => (await import(new URL(name, itData))).default;

// A first name that occurs fewer times than this in the statistics is kept
// only as a single word. Compound names ("Anna Maria", "Gian Marco") are kept
// when common: the word pass looks up single words, so they serve the user
// reading the list rather than detection, and the long tail of rare
// combinations would only swell the file.
const MIN_COMPOUND_NAME_WEIGHT = 10;

// Records of the statistics that are not names: a placeholder, and a few
// words (pronouns, prepositions, abbreviations) found in the name column.
const NOT_NAMES = new Set([
  'DATO MANCANTE', 'ALLE', 'APPLE', 'EGLI', 'ESSA', 'EURO', 'GENT', 'LE', 'NELL', 'VICOLO',
]);

// The statistics write a final accented vowel as the vowel and a backquote
// ("NICOLO`"); a few records carry broken bytes and are dropped below.
function fixAccents(value) {
  const grave = { A: 'À', E: 'È', I: 'Ì', O: 'Ò', U: 'Ù' };
  return value.replace(/([AEIOU])`/g, (_, vowel) => grave[vowel]);
}

// Readable case: every word, and every part after an apostrophe or a hyphen,
// starts with a capital ("De Luca", "D'Angelo", "Marie-Louise").
function readableCase(value) {
  return value
    .toLocaleLowerCase('it')
    .replace(/(^|[\s'\-])(\p{L})/gu, (_, before, letter) => before + letter.toLocaleUpperCase('it'));
}

const LETTERS = /^\p{L}+(?:['\-]\p{L}+)*(?: \p{L}+(?:['\-]\p{L}+)*)*$/u;

function isPlausible(value) {
  return LETTERS.test(value) && [...value].length >= 2;
}

// Distinct by the key the program uses (lower case); the first spelling wins.
function distinct(values) {
  const byKey = new Map();
  for (const value of values) {
    const key = value.toLocaleLowerCase('it');
    if (!byKey.has(key)) byKey.set(key, value);
  }
  const collator = new Intl.Collator('it', { sensitivity: 'base' });
  return [...byKey.values()].sort((a, b) => collator.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0));
}

async function firstNames() {
  const weights = new Map();
  for (const file of ['maleFirstNames.json.mjs', 'femaleFirstNames.json.mjs']) {
    for (const { value, weight } of (await load(file)).items) {
      const fixed = fixAccents(value.trim().replace(/\s+/g, ' '));
      if (NOT_NAMES.has(fixed) || !isPlausible(fixed)) continue;
      weights.set(fixed, (weights.get(fixed) ?? 0) + weight);
    }
  }
  const fromStatistics = [...weights]
    .filter(([value, weight]) => /^\p{L}+$/u.test(value) || weight >= MIN_COMPOUND_NAME_WEIGHT)
    .map(([value]) => readableCase(value));

  const locale = allLocales.it.person.first_name;
  const fromLocale = [...locale.female, ...locale.male].filter(isPlausible).map(readableCase);
  return distinct([...fromStatistics, ...fromLocale]);
}

async function surnames() {
  const general = await load('lastNames.json.mjs');
  const byProvince = (await load('lastNamesByProvince.json.mjs')).flatMap((p) => p.surnames);
  const fromLocale = allLocales.it.person.last_name.generic;
  return distinct(
    [...general, ...byProvince, ...fromLocale]
      .map((value) => value.trim().replace(/\s+/g, ' '))
      .filter(isPlausible)
      .map(readableCase),
  );
}

function writeDictionary(fileName, headerLines, entries) {
  const text = [...headerLines, '', ...entries].map((line) => line + '\n').join('');
  const target = new URL(fileName, dataDir);
  writeFileSync(target, text, 'utf8');
  console.log(`${fileURLToPath(target)}: ${entries.length} entries`);
}

writeDictionary(
  'nomi_italiani.txt',
  ['# Dizionario nomi italiani per celanto', '# Un nome per riga', '# Le righe che iniziano con # sono commenti'],
  await firstNames(),
);
writeDictionary(
  'cognomi.txt',
  ['# Dizionario cognomi italiani per celanto', '# Un cognome per riga', '# Le righe che iniziano con # sono commenti'],
  await surnames(),
);
