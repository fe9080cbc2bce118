/** What the middleware tells the handlers about the request, carried in Hono's context. */
export type AppEnv = {
  Variables: {
    userId: string;
    /** The session the request came with; null for a personal API key. */
    sessionId: string | null;
  };
};
