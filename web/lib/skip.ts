// How far the skip buttons move an episode: the player's, the reader's
// episode block's and the desktop media keys'.

export const SKIP_BACK_SECONDS = 15;
export const SKIP_FORWARD_SECONDS = 30;
