// The page's copy of the session token. Inside the shell the shell keeps the
// token (and adds it to API requests itself); the page needs its own copy only
// for the authentication client, which talks to the service directly.

let token = "";

export function getToken(): string {
  return token;
}

export function setTokenCache(value: string | null | undefined): void {
  token = value ?? "";
}
