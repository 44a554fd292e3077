// File names made from a project name. A name that starts with "." is hidden by file managers and
// folder listings, so the file would seem never to have been written: its leading dots become "_".

/** `name` as the start of a file name that shows in a folder: leading dots spelled "_". */
export function visibleFileStem(name: string): string {
  return name.replace(/^\.+/, (dots) => "_".repeat(dots.length));
}
