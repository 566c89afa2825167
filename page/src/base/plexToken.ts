// The access token of the running page: held in memory only, for as long as the page lives. Home
// signs in, restores and signs out; every other screen reads it when it calls the media server.
let token: string | null = null;

/** The token as it stands at this moment; read it at each call, never keep a copy. */
export function currentPlexToken(): string | null {
  return token;
}

/** Only the Home screen's sign-in, restore and sign-out write the token. */
export function setCurrentPlexToken(next: string | null): void {
  token = next;
}

/** The key an older version kept the token under in local storage: read once, then removed. */
export const LEGACY_TOKEN_KEY = "plexToken";
