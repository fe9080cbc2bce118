/** Newsletter addresses end here; inbound mail for them is simulated by the dev endpoint. */
export const NEWSLETTER_DOMAIN = "newsletters.tarvine.localhost";
