// How a library's own failure text reaches the user.

/**
 * A library's failure as the user reads it: a Spanish sentence, with the library's own words after
 * it in parentheses when they add something.
 */
export function wrapLibraryError(sentence: string, libraryWords: string): string {
  const words = libraryWords.trim();
  return words && words !== sentence ? `${sentence} (${words})` : sentence;
}
