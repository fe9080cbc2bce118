// Whether this document is signing out. The session watcher and the sign-in
// guard read it on every page; the sign-out itself (./sign-out) loads with the
// user menu that starts it.

let signingOut = false;

export function isSigningOut(): boolean {
  return signingOut;
}

export function setSigningOut(value: boolean): void {
  signingOut = value;
}
