import type { BrowserContext } from "@playwright/test";

export const WEB_OUT: string;
export const CHROMIUM: { executablePath: string; args: string[] };
export function builtAddresses(): { apiBase: string; authBase: string };
export function routeServiceTo(context: BrowserContext, origin: string): Promise<void>;
export function startStack(options?: { demo?: boolean; serviceEnv?: Record<string, string> }): Promise<{
  service: { origin: string; port: number; log: string[]; stop(): Promise<void> };
  web: { origin: string; port: number; close(): Promise<void> };
  routeContext(context: BrowserContext): Promise<void>;
  stop(): Promise<void>;
}>;
