import { SealedBox } from "../lib/sealed-box.js";

/**
 * Read-later credentials are sealed with the integrations key itself (see `src/lib/keys.ts` for
 * where it lives), each bound to its owner and service: a row copied to another account or service
 * fails to open instead of lending its credentials.
 */
export type CredentialBox = SealedBox;

export const credentialBox = (integrationsKey: Buffer): CredentialBox => new SealedBox(integrationsKey);

/** The owner a sealed integration config is bound to. */
export const integrationOwner = (userId: string, service: string) => `${userId}/${service}`;
