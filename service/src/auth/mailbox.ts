import { logger } from "../lib/logger.js";

/**
 * The development mailbox. The reference service sends no real e-mail: every message is printed on
 * standard output (so a developer running the service can read the code) and kept in memory so that
 * tests and local tooling can read it from a loopback-only endpoint.
 */
export interface MailMessage {
  to: string;
  kind: string;
  code: string;
  subject: string;
  sentAt: string;
}

export class Mailbox {
  private readonly messages: MailMessage[] = [];
  constructor(
    private readonly log: (line: string) => void = (l) => logger.info(l),
    private readonly capacity = 500,
  ) {}

  deliver(to: string, kind: string, code: string) {
    const subject = SUBJECTS[kind] ?? "Your Tarvine code";
    const msg: MailMessage = { to: to.toLowerCase(), kind, code, subject, sentAt: new Date().toISOString() };
    this.messages.push(msg);
    if (this.messages.length > this.capacity) this.messages.shift();
    this.log(`mailbox: to=${msg.to} kind=${kind} code=${code}`);
  }

  /** Messages for one address, newest first. */
  for(email: string): MailMessage[] {
    const e = email.toLowerCase();
    return this.messages.filter((m) => m.to === e).reverse();
  }
}

const SUBJECTS: Record<string, string> = {
  "email-verification": "Verify your email",
  "sign-in": "Your sign-in code",
  "forget-password": "Reset your password",
  "change-email": "Confirm your new email",
};
